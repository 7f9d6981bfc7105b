// The demonstration containers: keys of "Демо Користувач" certified by "Демо ЦСК" in a PFX file of
// the user's data folder, under a random password kept beside it for the owner alone. The second
// one is due for a planned key change: its certificates end within two weeks.
#pragma once

#include <string>

struct DemoContainer
{
    std::string path;     ///< the container (UTF-8)
    std::string password; ///< its password (ASCII letters and digits)
    bool made = false;    ///< made by this call (else an existing one that opens was kept)
    /// Where the container this call replaced was kept, and its password file (empty: none). The
    /// user may have changed it (a key change, a new password), so it is never overwritten.
    std::string keptPath;
    std::string keptPasswordPath;
    /// The password stored for the kept container still opens it (it was kept as another build's
    /// demonstration); false when it was kept because that password no longer opens it (the user
    /// gave it a password of their own) or none was stored.
    bool keptPasswordOpens = false;
};

/// Which demonstration container.
enum class DemoKind {
    /// demo.pfx: a signature key with its certificate of the default configuration's
    /// "Пользователь" profile, valid for a year.
    Standard,
    /// demo-keychange.pfx: a signature key and a key-agreement key of its own, each with its
    /// certificate of that profile, both ending in 10 days; no former keys.
    KeyChange,
};

/// The folder of the demonstration: $XDG_DATA_HOME/kvo/demo (XDG_DATA_HOME defaulting to
/// ~/.local/share); empty when neither it nor HOME is set.
std::string demoFolder();

/// Makes the container when it is missing, does not open under the kept password or is not what
/// this build makes (its certificate names no profile; the key-change one holds other keys than
/// its two, or its certificate no longer ends within two weeks from now): the folder (made 0700),
/// the container, then its password file (0600, written whole or not at all). A container that is
/// there but replaced goes first, with its password file, to a name of its own beside it that no
/// file has (demo-<UTC time>.pfx and .password, mode kept), named in keptPath and
/// keptPasswordPath. False, with a line on standard error, when any step fails; then the former
/// container is back under its name.
bool ensureDemoContainer(DemoContainer* out, DemoKind kind = DemoKind::Standard);
