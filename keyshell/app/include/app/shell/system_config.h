// The viewer's system configuration: one XML file of certificate profiles, defaults, flag-word
// descriptors and flags, read at start-up into one process-wide parser, and the print templates
// read from "printKeys.xcfg" beside it.
#pragma once

#include <baselib/TCString.h>

#include <cstdint>

class TCXMLNode;
class TCXMLNodeParser;

/// Journal codes of the configuration loader.
inline constexpr std::int32_t kCfgSectionMissing = static_cast<std::int32_t>(0xC0D00002u);
inline constexpr std::int32_t kCfgIntegrityBroken = static_cast<std::int32_t>(0xC0D00003u);

/// The process-wide configuration parser (no tree until a configuration is loaded).
TCXMLNodeParser& systemConfigParser();

/// Parses the configuration file into the process-wide parser and applies it: profiles, defaults,
/// flag-word descriptors, print templates. False when the file cannot be read or parsed, its
/// integrity MAC is wrong (checked only with checkIntegrity) or it has no profile section; the
/// reason is the last journal line.
bool loadSystemConfig(const TCString& path, bool checkIntegrity);
/// The first step of loadSystemConfig: the file into the parser and, when asked, its MAC checked.
bool parseSystemConfig(const TCString& path, bool checkIntegrity);
/// Registers a profile for every profile element that reads, then the built-in default profile.
/// False (journalled) when the root has no "core\profiles".
bool registerProfiles(TCXMLNode* root);
/// registerProfiles, then the extension formats, the profiles offered for new keys and the
/// default certificate life (365 days when absent or not a decimal number).
bool applyConfigDefaults(TCXMLNode* root);
/// Reads "printKeys.xcfg" beside the configuration and applies its print templates; false when
/// there is no such file or it does not read (which is no error).
bool loadPrintTemplates(const TCString& path);
/// The boolean attribute at place ("node\path.attribute") of the loaded configuration; def when
/// none is loaded or the place is absent.
bool configFlag(const char* place, bool def);

/// The configuration of a program file: "xcfg/" beside it and the program's name with its
/// extension replaced by ".xcfg".
TCString systemConfigPath(const TCString& programPath);
