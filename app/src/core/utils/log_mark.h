// The mark the log shows in place of a value that works for whoever reads it.
#pragma once

// A token, a code, the id of a record that a link opens (a shared chart, the user's own configurations and
// themes).
inline constexpr char kLogSecretMark[] = "***";
