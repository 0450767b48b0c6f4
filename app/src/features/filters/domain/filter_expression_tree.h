// The two-level combination of filters: a sequence of entries (single filters and groups) joined by operators
// strictly left to right, without precedence ("A or B and C" is "(A or B) and C"), where a group joins its
// members with its own operator. Built anew for each filtering run; the nodes point into the filter list given
// to build(), which must outlive the tree.
//
// The horoscope and the event filters share it. A filter type has `id`, `groupId` (optional), `position`,
// `operatorBefore` and value equality; a group type has `id`, `internalOperator` and `operatorBefore`; the
// calculator answers `matchesFilter(target, filter)` with the filter's include or exclude applied.
#pragma once

#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "features/filters/domain/filter_types.enum.h"

template <class Filter, class Group, class Target, class Calculator>
class TFilterExpressionTreeOf {
 public:
  class Node {
   public:
    virtual ~Node() = default;
    virtual bool evaluate(const Target& target, Calculator& calculator) const = 0;
  };

  class LeafNode final : public Node {
   public:
    explicit LeafNode(const Filter& filter) : m_filter(&filter) {}
    bool evaluate(const Target& target, Calculator& calculator) const override {
      return calculator.matchesFilter(target, *m_filter);
    }
    const Filter& filter() const { return *m_filter; }

   private:
    const Filter* m_filter;
  };

  class GroupNode final : public Node {
   public:
    GroupNode(std::vector<LeafNode> children, TFilterLogicOperator op) : m_children(std::move(children)), m_op(op) {}
    // Members are looked at in order and stop at the first one that decides.
    bool evaluate(const Target& target, Calculator& calculator) const override {
      if (m_op == TFilterLogicOperator::and_) {
        return std::all_of(m_children.begin(), m_children.end(),
                           [&](const LeafNode& child) { return child.evaluate(target, calculator); });
      }
      if (m_children.empty()) return true;
      return std::any_of(m_children.begin(), m_children.end(),
                         [&](const LeafNode& child) { return child.evaluate(target, calculator); });
    }
    const std::vector<LeafNode>& children() const { return m_children; }
    TFilterLogicOperator op() const { return m_op; }

   private:
    std::vector<LeafNode> m_children;
    TFilterLogicOperator m_op;
  };

  static TFilterExpressionTreeOf build(const QList<Filter>& filters, const QList<Group>& groups) {
    struct Entry {
      QString id;
      qsizetype inputIndex;
      bool isGroup;
      TFilterLogicOperator operatorBefore;
    };

    // Buckets by group id, each in the order of the filter list; the ungrouped ones apart.
    std::vector<const Filter*> ungrouped;
    QList<QString> bucketOrder;
    QHash<QString, std::vector<const Filter*>> buckets;
    for (const Filter& filter : filters) {
      if (!filter.groupId) {
        ungrouped.push_back(&filter);
        continue;
      }
      auto it = buckets.find(*filter.groupId);
      if (it == buckets.end()) {
        bucketOrder.append(*filter.groupId);
        it = buckets.insert(*filter.groupId, {});
      }
      it->push_back(&filter);
    }
    const auto inputIndexOf = [&](const Filter& filter) {
      for (qsizetype i = 0; i < filters.size(); ++i) {
        if (filters[i] == filter) return i;
      }
      return filters.size();
    };

    QHash<QString, std::shared_ptr<GroupNode>> groupNodes;
    QHash<QString, qsizetype> groupIndex;
    for (const Group& group : groups) {
      std::vector<const Filter*> members = buckets.value(group.id);
      std::stable_sort(members.begin(), members.end(),
                       [](const Filter* a, const Filter* b) { return a->position < b->position; });
      std::vector<LeafNode> children;
      children.reserve(members.size());
      for (const Filter* member : members) children.emplace_back(*member);
      groupNodes.insert(group.id, std::make_shared<GroupNode>(std::move(children), group.internalOperator));
    }

    std::vector<Entry> entries;
    const auto addStandalone = [&](const Filter* filter) {
      entries.push_back({filter->id, inputIndexOf(*filter), false, filter->operatorBefore});
    };
    for (const Filter* filter : ungrouped) addStandalone(filter);
    // A filter whose group is not given takes part alone, at its own place with its own operator.
    QSet<QString> groupIds;
    for (const Group& group : groups) groupIds.insert(group.id);
    for (const QString& id : bucketOrder) {
      if (groupIds.contains(id)) continue;
      for (const Filter* filter : buckets.value(id)) addStandalone(filter);
    }
    for (const Group& group : groups) {
      const auto it = buckets.constFind(group.id);
      if (it == buckets.cend() || it->empty()) continue;
      qsizetype first = filters.size();
      for (const Filter* member : *it) first = std::min(first, inputIndexOf(*member));
      entries.push_back({group.id, first, true, group.operatorBefore});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.inputIndex < b.inputIndex; });

    TFilterExpressionTreeOf tree;
    for (const Entry& entry : entries) {
      std::shared_ptr<const Node> node;
      if (entry.isGroup) {
        node = groupNodes.value(entry.id);
      } else {
        const auto it = std::find_if(filters.begin(), filters.end(),
                                     [&](const Filter& filter) { return filter.id == entry.id; });
        if (it != filters.end()) node = std::make_shared<LeafNode>(*it);
      }
      if (!node) continue;
      if (!tree.m_nodes.empty()) tree.m_operators.push_back(entry.operatorBefore);
      tree.m_nodes.push_back(std::move(node));
    }
    return tree;
  }

  // Every entry is evaluated for every target, even once the result can no longer change, so that each
  // filter's work and failures happen the same way whatever stands before it.
  bool evaluate(const Target& target, Calculator& calculator) const {
    if (m_nodes.empty()) return true;
    bool result = m_nodes.front()->evaluate(target, calculator);
    for (std::size_t i = 1; i < m_nodes.size(); ++i) {
      const bool value = m_nodes[i]->evaluate(target, calculator);
      result = m_operators[i - 1] == TFilterLogicOperator::and_ ? (result && value) : (result || value);
    }
    return result;
  }

  const std::vector<std::shared_ptr<const Node>>& nodes() const { return m_nodes; }
  const std::vector<TFilterLogicOperator>& operators() const { return m_operators; }

 private:
  std::vector<std::shared_ptr<const Node>> m_nodes;
  std::vector<TFilterLogicOperator> m_operators;
};
