// Building blocks of the HTML views shared by certificates, requests, CRLs, revoked entries,
// signed envelopes, names and extensions, so that their views look alike.
#include <pkicore/objects/html_views.h>

#include <cstring>
#include <vector>

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/x509.h>

#include <baselib/path_texts.h>
#include <pkicore/keys/TCXProfileDescriptor.h>
#include <pkicore/objects/TKvo509Base.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/ossl/kvo_objects.h>

#include "html_views_impl.h"

namespace {

constexpr int kSignatureBytesPerRow = 34;
constexpr int kSmallNumberBytes = 4;
constexpr unsigned kHeldBit = 0x100;
constexpr unsigned kBlockedStatus = 0x2004;

struct StatusColour
{
    unsigned status;
    const char* colour;
};
constexpr StatusColour kStatusColours[] = {
    {0x1001, "Navy"},   {0x1003, "Navy"},   {0x1005, "Navy"},   {0x1002, "teal"}, {0x2001, "teal"},
    {0x1006, "green"},  {0x1008, "green"},  {0x2002, "green"},  {0x2004, "gray"}, {0x2102, "gray"},
    {0x2005, "maroon"}, {0x2006, "maroon"}, {0x2007, "purple"},
};

const char* statusColour(unsigned status)
{
    for (const StatusColour& c : kStatusColours) {
        if (c.status == status) {
            return c.colour;
        }
    }
    return status >= 0xC0000000u ? "red" : "black";
}

TCString objectLongName(const ASN1_OBJECT* obj)
{
    const int nid = Kvo_OBJ_obj2nid(obj);
    const char* ln = nid != 0 ? Kvo_OBJ_nid2ln(nid) : nullptr;
    if (ln != nullptr) {
        return kvo_html::escape(ln);
    }
    char text[128] = {};
    OBJ_obj2txt(text, sizeof text, obj, 1);
    return TCString(text);
}

} // namespace

void htmlAddSectionHeader(TCString& html, const char* title)
{
    html.cat_printf("<blockquote><font color=navy><b><u>%s</u></b></font></blockquote>",
                    title != nullptr ? title : "");
}

int htmlCellPadding = 0;

namespace kvo_html {

TCString escape(const char* text)
{
    TCString out;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        switch (*p) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default: {
            const char one[2] = {*p, '\0'};
            out += one;
        }
        }
    }
    return out;
}

TCString openTable()
{
    TCString text;
    text.sprintf("<table cellspacing=0 cellpadding=%d>", htmlCellPadding);
    return text;
}

void hexCells(TCString& html, const unsigned char* bytes, int length, int unit)
{
    if (bytes == nullptr || length <= 0) {
        return;
    }
    TCString hex;
    hex.assignBufferEx(bytes, static_cast<unsigned>(length), static_cast<TBinImportAs>(unit), ",", false);
    // The text begins with the separator: its first piece, an empty cell, leads every row.
    const char* piece = hex.c_str();
    for (;;) {
        const char* comma = std::strchr(piece, ',');
        TCString cell;
        cell.setString(piece, comma != nullptr ? static_cast<unsigned>(comma - piece)
                                               : static_cast<unsigned>(std::strlen(piece)));
        html.cat_printf("<td>%s</td>", cell.c_str());
        if (comma == nullptr) {
            break;
        }
        piece = comma + 1;
    }
}

void hexRows(TCString& html, const unsigned char* bytes, int length, int perRow, int unit)
{
    const int rowBytes = perRow * unit;
    if (bytes == nullptr || length <= 0 || rowBytes <= 0) {
        return;
    }
    int at = 0;
    for (; at + rowBytes <= length; at += rowBytes) {
        html += "<tr>";
        hexCells(html, bytes + at, rowBytes, unit);
        html += "</tr>";
    }
    if (at < length) {
        html += "<tr>";
        hexCells(html, bytes + at, length - at, unit);
        html += "</tr>";
    }
}

void hexTable(TCString& html, const unsigned char* bytes, int length, int perRow, int unit)
{
    html += openTable();
    hexRows(html, bytes, length, perRow, unit);
    html += "</table>";
}

void labelledTable(TCString& html, const char* label, const char* value)
{
    html.cat_printf("<table cellspacing=0 cellpadding=%d><tr><td>%s</td><td>%s</td></tr></table>",
                    htmlCellPadding, label != nullptr ? label : "", value != nullptr ? value : "");
}

void labelledRow(TCString& html, const char* label, const char* value)
{
    html.cat_printf("<tr><td>%s</td><td>%s</td></tr>", label != nullptr ? label : "",
                    value != nullptr ? value : "");
}

void labelledHexRow(TCString& html, const char* label, const unsigned char* bytes, int length, int perRow,
                    int unit)
{
    TCString table;
    hexTable(table, bytes, length, perRow, unit);
    labelledRow(html, label, table.c_str());
}

void labelledHexTable(TCString& html, const char* label, const unsigned char* bytes, int length, int perRow,
                      int unit)
{
    TCString table;
    hexTable(table, bytes, length, perRow, unit);
    labelledTable(html, label, table.c_str());
}

void labelledNumberRow(TCString& html, const char* label, long number)
{
    TCString text;
    text.sprintf("%ld", number);
    labelledRow(html, label, text.c_str());
}

void bigNumRow(TCString& html, const char* label, const BIGNUM* n, int perRow, int unit)
{
    if (n == nullptr) {
        return;
    }
    const int length = (BN_num_bits(n) + 7) / 8;
    if (length > kSmallNumberBytes) {
        std::vector<unsigned char> bytes(static_cast<size_t>(length));
        BN_bn2bin(n, bytes.data());
        labelledHexTable(html, label, bytes.data(), length, perRow, unit);
        return;
    }
    TCString text;
    text.sprintf("%c0x%lx", BN_is_negative(n) ? '-' : ' ', static_cast<unsigned long>(BN_get_word(n)));
    labelledTable(html, label, text.c_str());
}

void signature(TCString& html, const ASN1_BIT_STRING* sig, const X509_ALGOR* alg)
{
    if (sig == nullptr || ASN1_STRING_length(sig) <= 0) {
        html += "отсутствует.";
        return;
    }
    hexTable(html, ASN1_STRING_get0_data(sig), ASN1_STRING_length(sig), kSignatureBytesPerRow, 1);
    if (alg != nullptr) {
        const ASN1_OBJECT* obj = nullptr;
        X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
        html.cat_printf(
            "<table  cellspacing=0 cellpadding=%d><tr><td><b>Алгоритм : </b></td><td>%s</td></tr></table>",
            htmlCellPadding, objectLongName(obj).c_str());
    }
}

void statusRow(TCString& html, TKvo509Base* obj, bool fullPage, std::time_t date)
{
    if (fullPage || obj == nullptr || *obj->status() == 0) {
        return;
    }
    unsigned status = static_cast<unsigned>(*obj->status());
    if ((status & kHeldBit) != 0) {
        status = kBlockedStatus;
    }
    TCString dateCell;
    if (date != 0) {
        dateCell.sprintf("<td>дата - %s</td>", dateTimeStr(static_cast<long>(date), true).c_str());
    }
    html.cat_printf("<tr><td><b>Cтатус:</b></td><td><font color = %s><b>%s</b></font></td>%s</tr>",
                    statusColour(status), getXStatusText(status), dateCell.c_str());
}

void profileHeader(TCString& html, TKvo509Base* obj)
{
    const TCXProfileDescriptor* p = obj != nullptr ? obj->profile() : nullptr;
    if (p != nullptr && !p->printHeader.isEmpty()) {
        html += p->printHeader;
    }
}

void profileFooter(TCString& html, TKvo509Base* obj)
{
    const TCXProfileDescriptor* p = obj != nullptr ? obj->profile() : nullptr;
    if (p != nullptr && !p->printFooter.isEmpty()) {
        html += p->printFooter;
    }
}

} // namespace kvo_html
