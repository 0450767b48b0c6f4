// A page of the chart area's side panel. Pages compare by identity; the name only lets pushOrReplace
// recognise a page of the same kind.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

class TNavigatorPage {
 public:
  // Makes the page's screen; called each time the panel is built.
  using Builder = std::function<QWidget*(QWidget* context)>;

  explicit TNavigatorPage(Builder builder, std::optional<QString> name = std::nullopt)
      : m_builder(std::move(builder)), m_name(std::move(name)) {}

  QWidget* build(QWidget* context) const { return m_builder(context); }
  const std::optional<QString>& name() const { return m_name; }

  // The screens of the named pages belong to the features that own them (the chart, its panels, the chat);
  // each registers its screen under the page's name. Until then the page shows an empty screen.
  static void registerScreen(const QString& name, Builder builder);
  static Builder screenOf(const QString& name);

 private:
  Builder m_builder;
  std::optional<QString> m_name;
};

using TNavigatorPagePtr = std::shared_ptr<const TNavigatorPage>;

// The named pages, each one shared object for the whole run.
const TNavigatorPagePtr& chartNavigatorPage();      // "chart": the chart wheel
const TNavigatorPagePtr& aspectsNavigatorPage();    // "aspects"
const TNavigatorPagePtr& positionsNavigatorPage();  // "positions"
const TNavigatorPagePtr& weightsNavigatorPage();    // "weights"
const TNavigatorPagePtr& chatNavigatorPage();       // "chat": the assistant
const TNavigatorPagePtr& infoNavigatorPage();       // "info": chart information
