// The account actions of the session's holder against the backend stand-in (password reset, e-mail change,
// deletion, the guest data, feedback), the retry of feedback, and the first-sign-in question about the guest
// data.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QUuid>

#include "accounts/accounts_fixture.h"
#include "core/crash_reporting/crash_reporting.h"
#include "core/errors/network.exceptions.h"
#include "design/design_fixture.h"
#include "features/authentication/domain/authentication.strings.h"
#include "features/authentication/domain/copy_local_data_check.h"
#include "features/authentication/ui/dialogs/account_prompts.dialog.h"
#include "features/authentication/ui/dialogs/feedback_preview.dialog.h"
#include "shell/ui/error_feedback.page.h"

namespace {

const QString kActionsNoInternet = QStringLiteral("No internet connection. Please connect to the internet and try again.");
const QString kActionsMailSent = QStringLiteral("Verification email sent.");

// Later matches overwrite earlier ones, so the last in the list wins. Without a match the object
// is empty and its values read as empty strings, which makes the caller's checks fail without a
// crash.
QJsonObject lastMail(const TBackendProcess& backend, const QString& kind) {
  QJsonObject found;
  for (const auto& mail : backend.mails())
    if (mail.value(QStringLiteral("kind")).toString() == kind) found = mail;
  return found;
}


TCrashReportingStandIn& standInReporting() { return dynamic_cast<TCrashReportingStandIn&>(crashReporting()); }

}  // namespace

TEST_F(AccountFlow, ANewUserResetsThePasswordChangesTheAddressAndDeletesTheAccountThroughTheMailedLinks) {
  const QString email = QStringLiteral("linda@example.com");
  const QString newEmail = QStringLiteral("linda.new@example.com");
  // Opened before the sign-up, so the check at the end of the test covers the whole life of the
  // account.
  TLogCapture log;
  signUpAndIn(email);
  // Drops whatever the sign-up posted, so the lists below hold only what the actions say.
  posted.clear();

  // Password reset to the signed-in user's own address; the link's token sets the new password.
  await(notifier->resetPassword());
  EXPECT_EQ(posted, QStringList{kActionsMailSent});
  EXPECT_EQ(loadingSeen, (QList<bool>{true, false}));
  await(repository->resetPassword(backend->linkToken(QStringLiteral("recovery"), email), "another-secret"));

  // E-mail change: a link to the current address asks for the new one, a link to the new one completes it.
  await(notifier->requestEmailChange());
  // The list was not cleared after the reset, so the message now stands in it twice.
  EXPECT_EQ(posted, (QStringList{kActionsMailSent, kActionsMailSent}));
  await(repository->requestEmailChangeVerification(backend->linkToken(QStringLiteral("email_change_request"), email),
                                                   newEmail));
  await(repository->completeEmailChange(backend->linkToken(QStringLiteral("email_change"), newEmail)));
  // Signing out first makes the next login prove two things at once: the new address is in force,
  // and so is the password set through the reset link.
  await(notifier->logout());
  await(notifier->login(newEmail, "another-secret"));
  ASSERT_TRUE(notifier->isAuthenticated());
  EXPECT_EQ(current().user.email, newEmail);

  // Deletion is asked for here and done by the mailed link.
  loadingSeen.clear();
  // This only asks for the mail. The account goes when the token from the link is handed in below.
  await(notifier->deleteAccount());
  EXPECT_EQ(loadingSeen, (QList<bool>{true, false}));
  EXPECT_EQ(posted.last(), kActionsMailSent);
  await(repository->completeAccountDeletion(backend->linkToken(QStringLiteral("deletion"), newEmail)));
  await(repository->signOut());
  // A non-empty failure means the sign-in was refused, which shows that the account itself is gone
  // and not just the session.
  EXPECT_FALSE(failureOf(supabase->signIn(newEmail, "another-secret")).isEmpty());

  // Neither address nor the new password may appear in any captured message, whichever step logged
  // it.
  for (const TLogEntry& entry : log.entries()) {
    for (const QString& secret : {email, newEmail, QStringLiteral("another-secret")})
      EXPECT_FALSE(entry.message.contains(secret)) << entry.message.toStdString();
  }
}

TEST_F(AccountFlow, OfflineTheRequestsShowOnlyTheNoInternetMessage) {
  signUpAndIn(QStringLiteral("offline@example.com"));
  // Counted after the sign-up, so the comparison at the end covers just the three requests.
  const int mailsBefore = backend->mails().size();
  connection->online = false;
  struct Case {
    const char* action;
    std::function<QFuture<void>()> run;
    // The states of the loading overlay in order; an empty list means it did not appear.
    QList<bool> loading;
  };
  const QList<Case> cases{
      {"reset password", [&] { return notifier->resetPassword(); }, {true, false}},
      {"email change", [&] { return notifier->requestEmailChange(); }, {true, false}},
      {"deletion", [&] { return notifier->deleteAccount(); }, {}},  // the overlay never comes
  };
  for (const Case& c : cases) {
    posted.clear();
    loadingSeen.clear();
    await(c.run());
    // Comparing the whole list also rules out a second, more general error message next to this
    // one.
    EXPECT_EQ(posted, QStringList{kActionsNoInternet}) << c.action;
    EXPECT_EQ(loadingSeen, c.loading) << c.action;
  }
  // The requests must stop before the backend, not merely hide its answer.
  EXPECT_EQ(backend->mails().size(), mailsBefore);
}

TEST_F(AccountFlow, AResetWithoutAnAddressWhileSignedOutIsRefusedAndTheOverlayComesAndGoes) {
  {
    TLogCapture log;
    // Nobody is signed in and no address is given, so there is nowhere to send the link. The user
    // gets one message, the log gets the reason, and the overlay must still be taken down.
    await(notifier->resetPassword());
    EXPECT_EQ(loadingSeen, (QList<bool>{true, false}));
    EXPECT_EQ(posted.size(), 1);
    EXPECT_TRUE(log.contains("No user logged in and no email provided"));
  }

  posted.clear();
  backend->createUser("forgetful@example.com");
  // With an address passed in, the same call works without a session; the link token shows that a
  // mail really went out.
  await(notifier->resetPassword(QStringLiteral("forgetful@example.com")));
  EXPECT_EQ(posted, QStringList{kActionsMailSent});
  EXPECT_FALSE(backend->linkToken(QStringLiteral("recovery"), QStringLiteral("forgetful@example.com")).isEmpty());
}

// A holder may go while its work runs: what finishes afterwards never reaches the holder that went (found by
// AddressSanitizer as a use after free), and an action's outcome is still shown.
TEST_F(AccountFlow, AHolderThatGoesWhileItsWorkRunsIsNotCalledBack) {
  // Builds a holder of the test's own over the fixture's repository, settings and connection, so
  // it can be destroyed mid-work while everything it uses lives on.
  const auto newHolder = [&] {
    auto holder = std::make_unique<AuthenticationNotifier>(repository, std::make_shared<TUserRoleRepository>(ds), err,
                                                           connection, settings);
    holder->setLoadingNotifier(loading);
    return holder;
  };
  {
    auto holder = newHolder();
    // The database thread takes its work in order: a long count ahead keeps the roles read running past the holder.
    QFuture<QList<TRow>> busy = ds->execute(QStringLiteral(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000000) SELECT count(*) FROM c"));
    QFuture<void> rolesRead = holder->reset();
    // The roles read is still queued behind the long count, so it finishes when its holder no
    // longer exists.
    holder.reset();
    // Both are waited for here, so that the late completion happens inside this test and not after
    // it.
    waitFor(busy);
    waitFor(rolesRead);
  }
  posted.clear();
  backend->createUser("forgetful@example.com");
  auto holder = newHolder();
  QFuture<void> request = holder->resetPassword(QStringLiteral("forgetful@example.com"));
  // The mail request has started but its outcome is still to come; the message must be posted
  // although the holder is gone.
  holder.reset();
  waitFor(request);
  EXPECT_EQ(posted, QStringList{kActionsMailSent});
}

TEST_F(AccountFlow, FeedbackGoesOutUnderTheSessionsIdentityAndReachesCrashReportingOnce) {
  const QString email = QStringLiteral("critic@example.com");
  signUpAndIn(email);
  posted.clear();
  // Used only for comparison: the record at the end must carry the same bytes.
  const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");

  // The contact typed by the user reaches the mail's text but never speaks for the sender.
  await(notifier->sendFeedback(QStringLiteral("someone.else@example.com"), "The wheel is lovely", "Ann", png));
  EXPECT_EQ(posted, QStringList{"Thank you for your feedback!"});
  const QJsonObject mail = lastMail(*backend, QStringLiteral("feedback"));
  const QString text = mail.value(QStringLiteral("text")).toString();
  // The sender line comes from the session, while the address typed into the form appears further
  // down as plain contact text.
  EXPECT_TRUE(text.contains(QStringLiteral("From: ") + email));
  EXPECT_TRUE(text.contains(QStringLiteral("Signed in: yes")));
  EXPECT_TRUE(text.contains(QStringLiteral("Name: Ann"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Email: someone.else@example.com"))) << text.toStdString();
  // Subject and reply address are where a typed address could pass for the sender's, so the
  // subject must not contain it and the reply goes to the session's own address.
  EXPECT_FALSE(mail.value(QStringLiteral("subject")).toString().contains("someone.else"));
  EXPECT_EQ(mail.value(QStringLiteral("reply_to")).toString(), email);

  const auto& records = standInReporting().feedback();
  // Exactly one record shows that the feedback was not reported twice. It is an ASSERT because the
  // lines below read the first element.
  ASSERT_EQ(records.size(), 1);
  EXPECT_EQ(records[0].message, "The wheel is lovely");
  EXPECT_EQ(records[0].contactEmail, "someone.else@example.com");
  EXPECT_EQ(records[0].name, "Ann");
  EXPECT_EQ(records[0].attachment, png);
  EXPECT_EQ(records[0].attachmentName, "feedback.png");
}

TEST_F(AccountFlow, TheGuestDataIsCopiedDeletedAndToldApart) {
  await(localKeys->ensureInitialized());
  await(notifier->loginAsGuest());
  // Written while signed in as a guest, which is what makes the row count as local data.
  await(ds->createRow("chats", {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"title", "Guest chat"}}));
  EXPECT_TRUE(await(notifier->hasLocalData()));

  // Only an account can take the copy.
  {
    TLogCapture log;
    // A guest has no account to copy into, so the call ends with one message and the reason in the
    // log. The check after this block shows that the data survived the refusal.
    await(notifier->copyLocalDataToSynced());
    EXPECT_EQ(posted.size(), 1);
    EXPECT_TRUE(log.contains("No user logged in"));
  }
  EXPECT_TRUE(await(notifier->hasLocalData()));

  signUpAndIn(QStringLiteral("copier@example.com"));
  // The key reaches memory some time after the sign-in returns. Waiting for it keeps this test
  // about the copy itself; the case of a late key has its own test further down.
  ASSERT_TRUE(waitUntil([&] { return userKeys->hasKey(); }));
  posted.clear();
  loadingSeen.clear();
  await(notifier->copyLocalDataToSynced());
  EXPECT_EQ(posted, QStringList{"Your local data has been copied to your account."});
  EXPECT_EQ(loadingSeen, (QList<bool>{true, false}));
  // A successful copy also removes the local rows, so they cannot be offered again.
  EXPECT_FALSE(await(notifier->hasLocalData()));

  posted.clear();
  // Nothing is left to delete by now, and the call still reports success.
  await(notifier->deleteLocalData());
  EXPECT_EQ(posted, QStringList{"Your local data has been deleted."});
}

// --- feedback over a scripted backend: the retry after a network failure ---

TEST_F(AccountsTest, FeedbackIsSentOnceMoreOnlyAfterANetworkFailure) {
  // `firstError` is what the first send fails with, and a further send would succeed. `sends` is
  // the number of calls expected in total and `records` how many reports reach crash reporting: 1
  // when the feedback got through in the end, 0 when it did not.
  struct Case {
    const char* name;
    std::exception_ptr firstError;
    int sends;
    QString message;
    int records;
  };
  const QList<Case> cases{
      {"network failure, then sent", std::make_exception_ptr(TSocketException("Connection reset")), 2,
       "Thank you for your feedback!", 1},
      {"time-out, then sent", std::make_exception_ptr(TTimeoutException(60000)), 2, "Thank you for your feedback!", 1},
      {"server failure", std::make_exception_ptr(std::runtime_error("Feedback text or a screenshot is required")), 1,
       "Could not send feedback. Please check your internet connection.", 0},
  };
  for (const Case& c : cases) {
    setCrashReporting(std::make_shared<TCrashReportingStandIn>(QString()));
    posted.clear();
    start();
    int sends = 0;
    // The mock puts no limit on the number of calls; the test's own counter is what gets compared.
    EXPECT_CALL(*feedback, sendFeedback(::testing::_, ::testing::_))
        .WillRepeatedly([&](const QString&, const QByteArray&) -> QFuture<void> {
          if (++sends == 1) return failedFuture<void>(c.firstError);
          return readyFuture();
        });
    QFuture<void> sending = notifier->sendFeedback({}, "Hello", {}, {});
    // Two ways out: after a network failure the retry's timer is pending on the test clock, and
    // after a server failure the operation has already finished.
    ASSERT_TRUE(waitUntil([&] { return sending.isFinished() || clock->pending() > 0; }, "the retry's timer or the end"));
    // Even where a retry is due, it must wait for the timer and not follow at once.
    EXPECT_EQ(sends, 1) << c.name;
    // Moves the test clock past the delay without real waiting. In the server failure case there
    // is no retry to set off, and the counter below confirms it.
    clock->advance(AuthenticationNotifier::feedbackRetryMs);
    await(sending);
    EXPECT_EQ(sends, c.sends) << c.name;
    EXPECT_EQ(posted, QStringList{c.message}) << c.name;
    EXPECT_EQ(standInReporting().feedback().size(), c.records) << c.name;
    ::testing::Mock::VerifyAndClearExpectations(feedback.get());
    // The holder goes before start() sets up the next case.
    notifier.reset();
  }
}

// --- the account prompts ---

class AccountPromptsTest : public AccountsTest {
 protected:
  // The prompts are real widgets, so a design must be in place before one is built.
  void SetUp() override {
    AccountsTest::SetUp();
    testDesign();
  }
};

// Cancelling leaves the guest session alone, and signing in just ends it. Signing up first goes to
// the registration page and then ends the session, and the list of calls pins that order.
TEST_F(AccountPromptsTest, CreateAccountOrLoginLeadsToTheChosenPage) {
  struct Case {
    const char* button;
    QStringList calls;  // backend calls and navigation, in order
    TAuthenticationState after;
  };
  const QList<Case> cases{
      {"cancel", {}, TAuthenticationState::guest()},
      {"sign in", {"signOut"}, TAuthenticationState::signedOut()},
      {"sign up", {"go register", "signOut"}, TAuthenticationState::signedOut()},
  };
  for (const Case& c : cases) {
    start();
    await(notifier->loginAsGuest());
    ASSERT_EQ(current(), TAuthenticationState::guest());
    // Entering as a guest may have made calls of its own, which do not belong to the choice under
    // test.
    backend->calls.clear();
    QWidget window;
    window.resize(800, 600);
    window.show();
    TCreateAccountOrLoginDialog* dialog = nullptr;
    // show() runs the builder before it returns, so `dialog` is set by the next line; the future
    // finishes when the dialog closes.
    QFuture<QVariant> closed = TDialog::show(&window, [&] {
      dialog = new TCreateAccountOrLoginDialog(
          TAuthenticationStrings::create_account_or_login_to_use_chat,
          [&](QWidget*, const QString& route) { backend->calls << "go " + route; }, notifier.get());
      return dialog;
    });
    ASSERT_NE(dialog, nullptr);
    const QString which = QString::fromLatin1(c.button);
    clickCentre(which == "cancel" ? dialog->cancelButton() : which == "sign in" ? dialog->signInButton()
                                                                                   : dialog->signUpButton());
    waitFor(closed);
    // The result is not checked here, because the comparisons below say more about what differs.
    waitUntil([&] { return backend->calls == c.calls && current() == c.after; }, "the chosen page");
    // For "cancel" the condition above holds from the start, so the wait ends at once. Running the
    // remaining events gives an unwanted call the chance to show up before the comparison.
    drainEvents();
    EXPECT_EQ(backend->calls, c.calls) << c.button;
    EXPECT_EQ(current(), c.after) << c.button;
    notifier.reset();
  }
}

TEST_F(AccountPromptsTest, TheCopyQuestionAnswersYesOrNo) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  for (const bool yes : {true, false}) {
    // dialogOver() returns the function that asks, and the second pair of parentheses calls it.
    // The answer stays open until a button is pressed.
    QFuture<bool> answer = TCopyLocalDataCheck::dialogOver(&window)();
    QWidget* button = nullptr;
    // The dialog need not be there straight after the call, so the window's children are searched
    // until one turns up.
    ASSERT_TRUE(waitUntil([&] {
      for (auto* dialog : window.findChildren<TAskCopyLocalDataDialog*>())
        button = yes ? dialog->confirmButton() : dialog->cancelButton();
      return button != nullptr;
    }, "the question"));
    clickCentre(button);
    EXPECT_EQ(await(answer), yes);
  }
}

// --- the question after the first sign-in ---

class CopyLocalDataCheckTest : public AccountFlow {
 protected:
  // Call this while no account is signed in, because rows created in an account's session would
  // not be guest data.
  void makeGuestData() {
    await(localKeys->ensureInitialized());
    await(ds->createRow("chats", {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"title", "Guest chat"}}));
  }
  // Wraps the test's answer in a counter. The checks made in one test share `asked`, and each
  // holds a pointer to the fixture, so it must not outlive it.
  std::unique_ptr<TCopyLocalDataCheck> check(std::function<QFuture<bool>()> ask) {
    return std::make_unique<TCopyLocalDataCheck>(notifier, settings, ds, [this, ask] {
      ++asked;
      return ask();
    });
  }
  int asked = 0;
};

TEST_F(CopyLocalDataCheckTest, AnAccountWithGuestDataOnTheDeviceIsAskedOnceAndYesCopiesIt) {
  makeGuestData();
  signUpAndIn(QStringLiteral("first@example.com"));
  // Read while signed in, since the mark is kept for each account by its id.
  const QString id = current().user.id;
  auto first = check([] { return readyFuture(true); });
  await(first->run());
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(settings->hasAskedCopyLocalData(id));
  EXPECT_FALSE(await(notifier->hasLocalData()));
  EXPECT_TRUE(posted.contains("Your local data has been copied to your account."));

  // Guest data made later is not asked about again for this account.
  await(notifier->logout());
  makeGuestData();
  await(notifier->login(QStringLiteral("first@example.com"), "password1"));
  // The same account comes back with new guest data, so only the stored mark keeps the question
  // away and the count at 1.
  await(first->run());
  EXPECT_EQ(asked, 1);
}

TEST_F(CopyLocalDataCheckTest, YesRightAfterTheSignInWaitsForTheKeyringStillOnItsWay) {
  makeGuestData();
  signUpAndIn(QStringLiteral("quick@example.com"));
  const QString id = current().user.id;
  // As if the keyring's first fetch had not answered yet: nothing in memory, nothing cached.
  const QString cacheEntry = TUserEncryptionKeyRepository::storageKeyForUser(id);
  // Waits for memory and cache alike. If the first fetch were still running, it could put the key
  // back after the two lines below had removed it, and the test would prove nothing.
  ASSERT_TRUE(waitUntil([&] { return userKeys->hasKey() && await(secureStorage->read(cacheEntry)).has_value(); },
                        "the keyring's first fetch, cached"));
  userKeys->clear();
  await(secureStorage->delete_(cacheEntry));
  posted.clear();
  // The check is a temporary that lives to the end of the full expression, and so until its run
  // has finished.
  await(check([] { return readyFuture(true); })->run());
  EXPECT_EQ(posted, QStringList{"Your local data has been copied to your account."});
  EXPECT_FALSE(await(notifier->hasLocalData()));
  // The key is back in memory, so the copy fetched it again instead of giving up.
  EXPECT_TRUE(userKeys->hasKey());
}

TEST_F(CopyLocalDataCheckTest, WithoutGuestDataNobodyIsAskedAndTheQuestionWaitsForLater) {
  signUpAndIn(QStringLiteral("empty@example.com"));
  auto pass = check([] { return readyFuture(true); });
  await(pass->run());
  EXPECT_EQ(asked, 0);
  // Without a question there is no mark either, so guest data made later can still lead to one.
  EXPECT_FALSE(settings->hasAskedCopyLocalData(current().user.id));

  // A guest is never asked.
  await(notifier->loginAsGuest());
  makeGuestData();
  // Now there is data but no account to copy it to.
  await(pass->run());
  EXPECT_EQ(asked, 0);
}

TEST_F(CopyLocalDataCheckTest, AnAnswerAfterANewerSignInIsDroppedAndNoKeepsTheGuestData) {
  makeGuestData();
  signUpAndIn(QStringLiteral("late@example.com"));
  // The test holds the promise and so decides when the user answers.
  auto answer = std::make_shared<QPromise<bool>>();
  answer->start();
  auto pass = check([answer] { return answer->future(); });
  // Not awaited yet, because the run cannot end before the answer is given.
  QFuture<void> running = pass->run();
  ASSERT_TRUE(waitUntil([&] { return asked == 1; }));
  EXPECT_TRUE(settings->hasAskedCopyLocalData(current().user.id)) << "marked before it is shown";
  // Plays the part of a newer sign-in. The yes that follows comes too late and must not copy
  // anything.
  pass->invalidate();
  answer->addResult(true);
  answer->finish();
  await(running);
  EXPECT_TRUE(await(notifier->hasLocalData()));

  // No keeps the data where it is.
  auto other = check([] { return readyFuture(false); });
  await(notifier->logout());
  // The first account is already marked as asked, so a second one is needed to see the question
  // again. The guest data from the start of the test is still there for it.
  signUpAndIn(QStringLiteral("declines@example.com"));
  await(other->run());
  // One question from the first check and one from this one.
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(await(notifier->hasLocalData()));
}

TEST_F(AccountPromptsTest, TheFeedbackScreenshotIsShownBeforeAnythingIsSent) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  // A real picture, because the preview is expected to decode and show it; the buffer below writes
  // its PNG form into `png`.
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  // Cancel must answer false and confirm true, with the screenshot on view before either is
  // pressed.
  for (const bool send : {false, true}) {
    QFuture<bool> answer = TFeedbackPreviewDialog::ask(&window, png);
    ASSERT_TRUE(waitUntil([&] { return !window.findChildren<TFeedbackPreviewDialog*>().isEmpty(); }, "the preview"));
    const auto dialogs = window.findChildren<TFeedbackPreviewDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs[0]->showsScreenshot());
    clickCentre(send ? dialogs[0]->confirmButton() : dialogs[0]->cancelButton());
    EXPECT_EQ(await(answer), send);
    // The next round expects exactly one preview in the window, so the old one has to be gone
    // first.
    EXPECT_TRUE(waitUntil([&] { return window.findChildren<TFeedbackPreviewDialog*>().isEmpty(); }, "the preview gone"));
  }
  // Bytes that are no picture still give a dialog, only without a screenshot.
  EXPECT_FALSE(TFeedbackPreviewDialog(QByteArray("not a picture")).showsScreenshot());
}

TEST_F(AccountFlow, ABugReportWithoutACrashReportAddressGoesToTheBackendFeedbackAndARefusalFails) {
  // The fallback to the backend applies only while crash reporting sends nothing itself, so the
  // rest would be meaningless otherwise.
  ASSERT_FALSE(crashReporting().sendsReports());
  const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
  await(sendBugReport({.message = "The wheel vanished",
                       .contactEmail = "ann@example.com",
                       .name = "Ann",
                       .attachment = png,
                       .attachmentName = "screenshot.png",
                       .associatedEventId = "0123abcd"}));
  // The fields of the report arrive as lines of the mail's text; the associated event id becomes
  // the "Crash report" line, which ties the mail to the crash.
  const QString text = lastMail(*backend, QStringLiteral("feedback")).value(QStringLiteral("text")).toString();
  EXPECT_TRUE(text.contains("The wheel vanished"));
  EXPECT_TRUE(text.contains("Name: Ann"));
  EXPECT_TRUE(text.contains("Email: ann@example.com"));
  EXPECT_TRUE(text.contains("Crash report: 0123abcd"));
  // Nothing went to the crash-reporting service as well.
  EXPECT_TRUE(standInReporting().feedback().isEmpty());

  // The message is 70 * 1024 = 71680 characters long and must be refused. waitFor() hands back the
  // finished future, and its error comes out as an exception on the next line.
  auto refused = waitFor(sendBugReport({.message = QString(70 * 1024, QLatin1Char('x'))}));
  EXPECT_THROW(refused.waitForFinished(), std::exception);
}
