/*
 * Gives the encryption tests an in-memory secret store and a guest database built on top of it.
 * Writes, removals and ordinary reads pass through one helper that runs the work at once or from a
 * timer, while reads of held keys are parked until released. The store goes into the service
 * options before the services are built; a test then calls open(), which opens the database and
 * installs the services globally, and tear-down clears the global container.
 */
#include "security_fixture.h"

#include "core/utils/async.h"

#include <QTimer>

template <class T>
QFuture<T> TFakeSecureStore::answer(std::function<T()> produce) {
  if (delayMs < 0) return guarded<T>([&] {
    if constexpr (std::is_void_v<T>) {
      produce();
      return readyFuture();
    } else {
      return readyFuture(produce());
    }
  });
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  // The work runs when the timer fires, so a delayed read sees entries written in the meantime.
  // Promise and work are captured by value because this function has returned by then.
  QTimer::singleShot(delayMs, [promise, produce] {
    try {
      if constexpr (std::is_void_v<T>) {
        produce();
      } else {
        promise->addResult(produce());
      }
    } catch (...) {
      promise->setException(std::current_exception());
    }
    // A QPromise destroyed unfinished cancels its future, so the result would be lost without
    // this.
    promise->finish();
  });
  return promise->future();
}

QFuture<std::optional<QString>> TFakeSecureStore::read(const QString& key) {
  // Held keys are checked first, so failReads and delayMs have no effect on them.
  if (holdReadsOf.contains(key)) {
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    m_held.append({key, promise});
    return promise->future();
  }
  return answer<std::optional<QString>>([this, key]() -> std::optional<QString> {
    if (failReads) throw std::runtime_error("the secret service is locked");
    auto it = entries.constFind(key);
    return it == entries.cend() ? std::nullopt : std::optional<QString>(*it);
  });
}

QStringList TFakeSecureStore::heldReads() const {
  QStringList keys;
  for (const auto& [key, promise] : m_held) keys << key;
  return keys;
}

void TFakeSecureStore::releaseHeldReads() {
  holdReadsOf.clear();
  // The list is emptied before the first answer, so a continuation that reads again cannot change
  // the list being walked.
  for (const auto& [key, promise] : std::exchange(m_held, {})) {
    auto it = entries.constFind(key);
    promise->addResult(it == entries.cend() ? std::nullopt : std::optional<QString>(*it));
    promise->finish();
  }
}

QFuture<void> TFakeSecureStore::write(const QString& key, const QString& value) {
  return answer<void>([this, key, value] {
    ++writes;
    entries.insert(key, value);
  });
}

QFuture<void> TFakeSecureStore::remove(const QString& key) {
  return answer<void>([this, key] { entries.remove(key); });
}

void GuestDatabase::SetUp() {
  TLocalServicesOptions options = guestLocalServices();
  options.secureStore = store;
  services = buildLocalServices(std::move(options), false);
}

void GuestDatabase::open() {
  await(services.openDatabase());
  installLocalServices(services);
}

void GuestDatabase::TearDown() {
  // Runs before the fixture's members, the services among them, are destroyed.
  setGlobalContainer(nullptr);
}

THoroscopeFields sampleHoroscope(const QString& id, const QString& owner, const QString& name) {
  return {.createdAt = TAstroDateTime(2024, 1, 2, 3, 4, 5, 6),
          .description = std::nullopt,
          .id = id,
          .lastName = QStringLiteral("Lovelace"),
          .latitude = 51.5,
          .location = QStringLiteral("London"),
          .locationUnknown = false,
          .longitude = 48.0,
          .name = name,
          .timeStamp = TAstroDateTime(-43, 3, 15, 12, 30),
          .timeUnknown = true,
          .timezone = QStringLiteral("Europe/London"),
          .updatedAt = TAstroDateTime::utc(2024, 1, 2, 3, 4, 5),
          .userId = owner};
}

TRow GuestDatabase::storeHoroscope(const QString& id, const QString& name) {
  const TRow row = await(encryption->buildEncryptedHoroscopeRow(
      sampleHoroscope(id, QString::fromLatin1(TPowerSyncDataSource::nilUserId), name)));
  await(db->createRow(QStringLiteral("horoscopes"), row));
  return row;
}

QString loggedText(const TLogCapture& log) {
  QString text;
  for (const auto& e : log.entries()) text += e.message + QLatin1Char('\n') + e.error + QLatin1Char('\n') + e.stackTrace + QLatin1Char('\n');
  return text;
}
