// Edits one colour of the current theme: an object's colour (with the background colour of a sign or house on
// a second tab) or one of the chart's line and circle colours. Every change goes into the working copy at once
// and reaches the open chart; undo writes back the colours the picker opened with.
#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/locale/translatable.h"
#include "features/settings/settings.routes.h"
#include "uikit/widgets/dialog.widget.h"

class HoroscopeThemeNotifier;
class QStackedWidget;
class TChoiceChip;
class TColorPicker;
class TIconButton;
class TObject;
class TSymbolicObject;
class THoroscopeTheme;

class TColorPickerView : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    TTranslatable title;
    const TSymbolicObject* symbolicObject = nullptr;
    QColor color;
    std::function<void(const QColor&)> onColorChanged;
    std::optional<QColor> backgroundColor;
    std::function<void(const QColor&)> onBackgroundChanged;
    QList<QColor> usedColors;
    // The preview for a colour (the circle or the line icon); absent: the symbol badge, when there is a symbol.
    std::function<QWidget*(const QColor& color)> preview;
    int symbolNr = 0;
    // Fundamental types have no chart preview.
    bool chartPreview = true;
    // The theme the symbol badge is drawn under.
    std::function<THoroscopeTheme()> theme;
  };

  explicit TColorPickerView(Options options, QWidget* parent = nullptr);

  // One picker without a background colour, else the colour's and the background's.
  QList<TColorPicker*> pickers() const { return m_pickers; }
  TIconButton* undoButton() const { return m_undo; }
  // The tab buttons ("Color", "Background Color"); empty with one pane.
  QList<TChoiceChip*> tabs() const { return m_tabs; }
  QWidget* previewButton() const { return m_previewButton; }
  void undo();

 private:
  QWidget* buildPicker(QColor start, bool background);
  void refreshPreviews();
  QWidget* previewFor() const;

  Options m_options;
  const QColor m_undoColor;
  const std::optional<QColor> m_undoBackground;
  QColor m_color;
  std::optional<QColor> m_background;
  QList<TColorPicker*> m_pickers;
  QList<QPointer<QWidget>> m_previewHolders;
  QList<TChoiceChip*> m_tabs;
  QStackedWidget* m_stack = nullptr;
  TIconButton* m_undo = nullptr;
  QWidget* m_previewButton = nullptr;
};

class TColorPickerPage : public QWidget {
  Q_OBJECT
 public:
  // Null when the request cannot be edited: no object, or an object without symbols and no property id.
  static TColorPickerPage* create(const TColorPickerRequest& request, HoroscopeThemeNotifier* themes = nullptr,
                                  QWidget* parent = nullptr);

  TTranslatable getTitle() const;
  QColor getSelectedForegroundColor() const;
  void onColorSelected(const QColor& color);
  void onBackgroundSelected(const QColor& color);
  TColorPickerView* view() const { return m_view; }

 private:
  TColorPickerPage(const TColorPickerRequest& request, HoroscopeThemeNotifier& themes, QWidget* parent);
  std::function<QWidget*(const QColor&)> getPreview() const;

  TColorPickerRequest m_request;
  HoroscopeThemeNotifier& m_themes;
  TColorPickerView* m_view = nullptr;
};

// The open chart in the current theme, or a loading indicator while no chart is loaded.
class TChartPreviewDialog : public TDialog {
  Q_OBJECT
 public:
  explicit TChartPreviewDialog(QWidget* parent = nullptr);
};
