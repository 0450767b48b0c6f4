// The public half of the key that signs desktop update packages (Ed25519, 32 bytes as 64 hex digits).
// This is the only place the program reads it from. The release owner puts the public half of the release
// signing key here before building a release (the private half never enters the repository); until then this
// is a development key whose private half is not kept anywhere, so no package verifies against it.
#pragma once

inline constexpr char kUpdateReleasePublicKeyHex[] = "f294e261bda9c46b76fee8d57c1964a39284289c72953dd7942fd7a1bb98787c";
