// The location field of the horoscope form: the place name, and while the online search is on a panel of
// suggestions under it; picking one hands the place with its coordinates to the form.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "features/google_places/data/places.repository.h"
#include "core/locale/translatable.h"

class GooglePlacesNotifier;
class QListWidget;
class QScrollArea;
class QTimer;
class TFormTextField;
class TText;
class TTextController;
class TTextField;

class TLocationTextfield : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHideDelayMs = 150;
  static constexpr int kPanelHeight = 250;

  struct Options {
    // The form names the field and limits its length.
    TTranslatable label;
    int maxLength = 0;
    std::function<void(const QString&)> onChanged;
    bool enabled = true;
    bool automaticSearch = true;
    std::function<void(const TPlaceDetails&)> onPlace;
    TTextController* controller = nullptr;
    std::function<bool()> isRequired;
    // Checked after the required and length rules: a text without a place behind it.
    std::function<std::optional<TTranslatable>()> placeError;
    // The search has just failed; the field already says so.
    std::function<void()> onSearchUnavailable;
    QScrollArea* scrollArea = nullptr;
    GooglePlacesNotifier* places = nullptr;  // the global one when absent
  };

  explicit TLocationTextfield(Options options, QWidget* parent = nullptr);
  ~TLocationTextfield() override;

  void setEnabledFlag(bool enabled);
  void setAutomaticSearch(bool on);
  bool isPanelVisible() const;
  // The note under the field that the place search is not available, or empty.
  QString unavailableNote() const;
  QListWidget* panel() const { return m_panel; }
  TTextField* field() const;
  std::optional<TTranslatable> validate(const QString& text) const;

 protected:
  // Down and Up move through the suggestions, Enter picks the highlighted one, Escape closes the list.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void handleListKey(int key);
  void applyState();
  void setUnavailable(bool unavailable);
  void setShowSuggestions(bool show);
  void scrollIntoView();

  Options m_options;
  GooglePlacesNotifier* m_places;
  TFormTextField* m_field = nullptr;
  QListWidget* m_panel = nullptr;
  QTimer* m_hide = nullptr;
  bool m_showSuggestions = false;
  bool m_scrollPending = false;
  TText* m_note = nullptr;
  QMetaObject::Connection m_focusWatch;
};
