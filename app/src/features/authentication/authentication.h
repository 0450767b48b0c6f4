// What other features may use of this one: the session and its state holder, the account texts other screens
// show, and the account pages (the staff's pages gallery shows them).
#pragma once

#include "features/authentication/domain/bloc/authentication.notifier.h"
#include "features/authentication/domain/bloc/authentication.state.h"
#include "features/authentication/domain/authentication.strings.h"
#include "features/authentication/ui/account_settings.strings.h"
#include "features/authentication/ui/authentication_navigation.h"
#include "features/authentication/ui/dialogs/account_prompts.dialog.h"
#include "features/authentication/ui/dialogs/reset_password.dialog.h"
#include "features/authentication/ui/pages/email_link.pages.h"
#include "features/authentication/ui/pages/sign_in.page.h"
#include "features/authentication/ui/pages/sign_up.page.h"
