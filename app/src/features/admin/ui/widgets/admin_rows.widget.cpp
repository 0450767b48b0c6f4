/*
 * Loads rows through a callback from the options and shows them as a scrolling list, with a
 * spinner, error or empty view in the same place. The constructor starts the first load and the
 * refresh indicator can start others; both use refresh(), whose future lets the caller follow the
 * load.
 */
#include "features/admin/ui/widgets/admin_rows.widget.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/errors/error.service.h"
#include "core/utils/async.h"
#include "features/admin/ui/widgets/admin_list.widget.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/refresh_indicator.widget.h"

TAdminRowsView::TAdminRowsView(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
  (new QVBoxLayout(this))->setContentsMargins(0, 0, 0, 0);
  m_refresh = new TRefreshIndicator(this, [this] { return refresh(); });
  refresh();
}

QFuture<void> TAdminRowsView::refresh() {
  auto* loading = new QWidget;
  (new QVBoxLayout(loading))->addWidget(new TLoadingIndicator, 0, Qt::AlignCenter);
  showBody(loading);
  m_loading = true;
  const quint64 generation = ++m_generation;
  auto rows = guarded<QList<QVariantMap>>([this] { return m_options.load(); });
  return continueWhileAlive(rows, this, [this, generation](QFuture<QList<QVariantMap>> done) {
    // An overtaken load stops here and leaves m_loading set, since the newer one is still running.
    if (generation != m_generation) return;
    m_loading = false;
    if (auto error = errorOf(done)) {
      const QString text = formatUserFacingError(error);
      showBody(m_options.errorView ? m_options.errorView(text) : adminCenteredMessage(QStringLiteral("Error: ") + text));
      return;
    }
    const QList<QVariantMap> rows = done.result();
    // With neither an empty view nor a text given, no rows lead to an empty list below.
    if (rows.isEmpty() && (m_options.emptyView || !m_options.emptyText.isEmpty())) {
      showBody(m_options.emptyView ? m_options.emptyView() : adminCenteredMessage(m_options.emptyText));
      return;
    }
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m_options.spacing);
    for (const QVariantMap& row : rows) {
      // Lines separate entries only when the spacing is 0; otherwise the gap does. The first entry
      // gets none.
      if (column->count() > 0 && m_options.spacing == 0) {
        auto* line = new QFrame;
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: rgba(128, 128, 128, 0.35); border: none;"));
        column->addWidget(line);
      }
      QWidget* entry = m_options.entry(row);
      if (!m_options.entryName.isEmpty()) entry->setObjectName(m_options.entryName);
      column->addWidget(entry);
    }
    // Keeps a short list at the top.
    column->addStretch();
    showBody(adminScrollArea(list));
  });
}

void TAdminRowsView::showBody(QWidget* body) { adminReplaceContent(this, body); }
