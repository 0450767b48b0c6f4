// Chooses the report's sections and builds it: six check rows, Cancel and OK; while the report is made only a
// progress indicator shows. A failed build shows its message above the rows and keeps the choice.
#pragma once

#include <QFuture>
#include <QPointer>
#include <functional>

#include "features/pdf_report/domain/pdf_builder.h"
#include "uikit/widgets/dialog.widget.h"

class QAbstractButton;
class TText;

class TPdfContentSelectionDialog : public TDialog {
  Q_OBJECT
 public:
  using BuildOperation = std::function<QFuture<TPdfReport>(const TPdfContentSelection& selection)>;

  explicit TPdfContentSelectionDialog(BuildOperation onBuild, QWidget* parent = nullptr);

  // Opens the dialog over the window of `context`; the result holds a TPdfReport, or nothing when cancelled.
  static QFuture<QVariant> show(QWidget* context, BuildOperation onBuild);

  const TPdfContentSelection& selection() const { return m_selection; }
  void setSelection(const TPdfContentSelection& selection);
  bool isGenerating() const { return m_generating; }
  bool hasError() const { return m_hasError; }
  // Starts the build when at least one section is chosen.
  void pressOk();

 private:
  void refresh();

  BuildOperation m_onBuild;
  TPdfContentSelection m_selection;
  bool m_generating = false;
  bool m_hasError = false;
  QWidget* m_choosing = nullptr;
  QWidget* m_generatingView = nullptr;
  TText* m_error = nullptr;
  QList<QAbstractButton*> m_boxes;
  QList<QWidget*> m_buttons;
};
