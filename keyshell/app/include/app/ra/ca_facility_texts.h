// The status facilities of the CA server ("CA", 0x009) and of the transport ("TSP", 0x00C, mail
// and HTTP answers), their texts, and the HTML form of a status code the views show.
#pragma once

#include <baselib/TCString.h>

#include <cstdint>

/// Facility keys (code & 0x1FF00000).
inline constexpr std::uint32_t kCaFacility = 0x00900000u;
inline constexpr std::uint32_t kTspFacility = 0x00C00000u;
/// The CA server's warning: the issuer's certificate is missing.
inline constexpr std::uint32_t kCaWarnNoIssuerCert = 0x80900006u;
/// An HTTP answer c of the registration service is reported as kTspHttpBase | (c & 0xFFFFF).
inline constexpr std::uint32_t kTspHttpBase = 0xC0C00000u;

/// Text of a code of the CA facility; "Неизвестный код" for a code without one.
const char* caErrorText(int code);
/// Text of a code of the transport facility (mail failures, and kTspHttpBase plus an HTTP status
/// of 400 and up); "Неизвестный код" for a code without one.
const char* tspErrorText(int code);
/// The transport facility's text of an HTTP status (400 and up); null for a status without one.
const char* httpStatusText(long httpCode);

/// "<font color=maroon>" and the code in upper-case hexadecimal, with withText its status text in
/// brackets, then "</font>".
TCString errorCodeHtml(std::uint32_t code, bool withText);

/// Registers the two facilities' texts with the service library's message registry ("CA" with
/// the caption "Сервер", "TSP" with "Транспорт"); the first registration of a facility stays.
void registerFacilityTexts();
