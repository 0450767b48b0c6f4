// The horoscope import screen: the horoscopes on offer with a tick each, and the Import button. The page
// opens the import state holder after each build; the view closes when the import has succeeded.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/horoscopes/horoscopes.h"

class ImportHoroscopesNotifier;
class QStackedLayout;
class QVBoxLayout;
class TButton;
class TText;

// One row: a tick box, the full name and the date and time; a tap toggles the pick.
class TImportHoroscopeListTile : public QWidget {
  Q_OBJECT
 public:
  TImportHoroscopeListTile(const THoroscope& horoscope, bool selected, QWidget* parent = nullptr);
  const THoroscope& horoscope() const { return m_horoscope; }
  bool isSelected() const { return m_selected; }

 signals:
  void tapped();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  THoroscope m_horoscope;
  bool m_selected;
};

// The body: a spinner while anything loads, the rows, or a centred text for nothing to import or an error.
class TImportHoroscopeList : public QWidget {
  Q_OBJECT
 public:
  enum class Content { loading, list, empty, error };

  explicit TImportHoroscopeList(ImportHoroscopesNotifier* importHoroscopes, QWidget* parent = nullptr);
  Content content() const { return m_content; }
  // The rows made so far: a long list makes them as it is scrolled.
  QList<TImportHoroscopeListTile*> tiles() const;
  QString shownText() const;
  // While loading: how far the reading or storing is ("Reading the files… 40 %"), and its Cancel button.
  QString progressText() const;
  TButton* cancelButton() const { return m_cancel; }
  // Above the rows: what was read, offered and skipped, the first skipped records and why.
  QStringList summaryLines() const;

 private:
  void rebuild();
  // The next rows of the offer, as the list nears its end (at least `atLeast` in all).
  void addTiles(qsizetype atLeast = 0);

  QPointer<ImportHoroscopesNotifier> m_importHoroscopes;
  QStackedLayout* m_stack;
  QWidget* m_loading;
  TText* m_progress;
  TButton* m_cancel;
  QWidget* m_listPage;
  class QScrollArea* m_scroll;
  QVBoxLayout* m_summary;
  QVBoxLayout* m_rows;
  TText* m_message;
  QList<TImportHoroscopeListTile*> m_tiles;  // the rows of the list now shown
  Content m_content = Content::loading;
};

class TImportHoroscopesView : public QWidget {
  Q_OBJECT
 public:
  // `importPressed` runs the import; `close` leaves the page.
  TImportHoroscopesView(ImportHoroscopesNotifier* importHoroscopes, std::function<void()> importPressed,
                        std::function<void()> close, QWidget* parent = nullptr);
  TImportHoroscopeList* list() const { return m_list; }
  TButton* importButton() const { return m_import; }

 private:
  void placeButton();

  TImportHoroscopeList* m_list;
  TButton* m_import;
  QWidget* m_body;
};

class TImportHoroscopesPage : public QWidget {
  Q_OBJECT
 public:
  // `file`: a file reference the user chose (paths joined by "|||", or a content address); `horoscope`: one
  // from a link. `close` leaves the page.
  TImportHoroscopesPage(std::optional<QString> file, std::optional<THoroscope> horoscope,
                        std::function<void()> close, QWidget* parent = nullptr);
  TImportHoroscopesView* view() const { return m_view; }

  // What the Import button does: stores the picks under the current user's id through the list's holder.
  static QFuture<bool> importSelected();

 private:
  TImportHoroscopesView* m_view;
};
