/*
 * Shows a message as a toast coloured by its level and keeps the same text from being toasted
 * twice at once. The text is marked active under a fresh marker, then the toast is opened and
 * filed under a fresh handle. The mark goes when the toast stops or finishes or when the 3.6 s
 * timer fires, whichever comes first. Both paths end in clearActiveMessage, which compares markers
 * before it removes anything.
 */
#include "uikit/widgets/message_toast.widget.h"

#include "uikit/widgets/toast.widget.h"
#include "uikit/widgets/widget_theme.h"
#include "core/utils/timer.h"

const TProvider<TMessageToast> messageToastProvider{
    "messageToastProvider", [](TServiceContainer&) { return std::make_shared<TMessageToast>(); }};

void TMessageToast::show(QWidget* context, const QString& text, std::optional<TMessageLevel> level) {
  if (m_activeTexts.contains(text)) return;

  const TColorScheme& scheme = TWidgetTheme::scheme(context);
  TToast::Options options;
  options.title = text;
  switch (level.value_or(TMessageLevel::info)) {
    case TMessageLevel::error:
      options.backgroundColor = scheme.error;
      options.foregroundColor = scheme.onError;
      options.kind = TToast::Kind::error;
      break;
    case TMessageLevel::warning:
      // Our schemes always have a tertiary colour; secondary stands in for schemes without one.
      options.backgroundColor = scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary;
      options.foregroundColor = scheme.tertiary.isValid() ? scheme.onTertiary : scheme.onSecondary;
      options.kind = TToast::Kind::warning;
      break;
    case TMessageLevel::info:
      options.backgroundColor = scheme.primary;
      options.foregroundColor = scheme.onPrimary;
      options.kind = TToast::Kind::info;
      break;
  }

  const Marker marker = registerActiveMessage(text);
  TToast* toast = TToast::show(context, options);
  const Handle handle = m_nextHandle++;
  m_shownItems.append(handle);
  m_toasts.insert(handle, toast);
  m_itemTexts.insert(handle, text);
  m_itemMarkers.insert(handle, marker);

  // Both end states run this cleanup. The first one takes the handle's entries out of the maps, so
  // a second one finds no text or marker and changes nothing.
  connect(toast, &TToast::timerStateChanged, this, [this, handle](TToast::TimerState state) {
    if (state != TToast::TimerState::stopped && state != TToast::TimerState::finished) return;
    m_shownItems.removeAll(handle);
    m_toasts.remove(handle);
    const std::optional<QString> itemText =
        m_itemTexts.contains(handle) ? std::optional<QString>(m_itemTexts.take(handle)) : std::nullopt;
    const std::optional<Marker> itemMarker =
        m_itemMarkers.contains(handle) ? std::optional<Marker>(m_itemMarkers.take(handle)) : std::nullopt;
    if (itemText && itemMarker) clearActiveMessage(*itemText, *itemMarker);
  });
}

QList<TToast*> TMessageToast::shownToasts() const {
  QList<TToast*> toasts;
  for (Handle handle : m_shownItems) {
    if (TToast* t = m_toasts.value(handle)) toasts.append(t);
  }
  return toasts;
}

TMessageToast::Marker TMessageToast::registerActiveMessage(const QString& text) {
  const Marker marker = m_nextMarker++;
  m_activeTexts.insert(text, marker);
  // Frees the text even while its toast is held open. The text is captured by value because the
  // caller's string may be gone by then.
  TTimer* timer = TTimer::singleShot(kActiveMs, this, [this, text, marker] { clearActiveMessage(text, marker); });
  m_markerTimers[marker].append(timer);
  return marker;
}

// Text A shown with marker 1 is freed at 3.6 s and shown again with marker 2; when the first toast
// then ends, 1 does not match 2 and A stays blocked.
void TMessageToast::clearActiveMessage(const QString& text, Marker marker) {
  // A marker of an earlier showing never clears the mark of a later one.
  if (!m_activeTexts.contains(text) || m_activeTexts.value(text) != marker) return;
  m_activeTexts.remove(text);
  for (const QPointer<TTimer>& timer : m_markerTimers.take(marker)) {
    if (timer) {
      timer->stop();
      timer->deleteLater();
    }
  }
}
