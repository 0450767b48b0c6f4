// Toasts of user messages. One per service container: it remembers which texts are on screen so that the
// same text is not toasted again while its toast shows, nor within 3.6 s of showing it (a toast held open
// longer no longer blocks its text after that).
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include "core/message/message.model.h"
#include "core/providers/service_container.h"

class QWidget;
class TTimer;
class TToast;

class TMessageToast : public QObject {
  Q_OBJECT
 public:
  static constexpr int kActiveMs = 3600;

  using QObject::QObject;

  // Shows the text as a toast over the window of `context` in the colours of the level, unless the text is
  // active (see above).
  void show(QWidget* context, const QString& text, std::optional<TMessageLevel> level = std::nullopt);

  bool isActive(const QString& text) const { return m_activeTexts.contains(text); }
  QList<TToast*> shownToasts() const;

 private:
  using Marker = quint64;
  using Handle = quint64;

  Marker registerActiveMessage(const QString& text);
  void clearActiveMessage(const QString& text, Marker marker);

  Marker m_nextMarker = 1;
  Handle m_nextHandle = 1;
  QList<Handle> m_shownItems;
  QHash<Handle, QPointer<TToast>> m_toasts;
  QHash<Handle, QString> m_itemTexts;
  QHash<Handle, Marker> m_itemMarkers;
  QHash<QString, Marker> m_activeTexts;
  QHash<Marker, QList<QPointer<TTimer>>> m_markerTimers;
};

extern const TProvider<TMessageToast> messageToastProvider;
