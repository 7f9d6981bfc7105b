// Human-readable forms of a CRL: its HTML view and page, the HTML file, and the text dump written
// into a log file for diagnosis.
#include <pkicore/objects/crl/TKvoCrl.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <baselib/TCStringList.h>
#include <baselib/journal.h>
#include <baselib/path_texts.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/crl/TKvo509Rev.h>
#include <pkicore/objects/html_views.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/nids/kvo_objects.h>

#include "../../ossl/nids/obj_table_impl.h"
#include "crl_impl.h"
#include "objects_impl.h"

namespace {

// How many other names a dump tries when the one of this second is taken.
constexpr int kDumpNameTries = 1000;

// `unique_ptr` calls this deleter for non-null pointers only, so `fclose` needs no null check
// here.
struct FileClose
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Opens a new dump file that did not exist before: two dumps in one second get different names.
std::unique_ptr<std::FILE, FileClose> createDumpFile(const char* folder, TCString& path)
{
    // The time is read once, before the loop, so every try shares one stem. At second 1700000000
    // the names run crl_6553F100.log, crl_6553F100_1.log and on to crl_6553F100_999.log.
    const unsigned long now = static_cast<unsigned long>(std::time(nullptr));
    for (int i = 0; i < kDumpNameTries; ++i) {
        TCString name;
        if (i == 0) {
            name.sprintf("crl_%lX.log", now);
        } else {
            name.sprintf("crl_%lX_%d.log", now, i);
        }
        // A null or empty folder leaves the bare name, relative to the current directory. `path`
        // is set before the open, so after a failure `makeDump` can still log the last name tried.
        path = (folder == nullptr || *folder == '\0') ? name : makePathName(TCString(folder), name);
        const std::string os = kvo_objects::osPath(path.c_str());
        if (os.empty()) {
            return nullptr;
        }
        // The "x" flag makes `fopen` fail when the file exists. Check and creation are one step,
        // so two dumps running at once can't take the same name or overwrite each other.
        std::FILE* f = std::fopen(os.c_str(), "wxe");
        if (f != nullptr) {
            return std::unique_ptr<std::FILE, FileClose>(f);
        }
        // Only a taken name is worth another try. Other errors, such as a missing folder, would
        // come back for each name.
        if (errno != EEXIST) {
            return nullptr;
        }
    }
    return nullptr;
}

// Runs one dump item; a failed print writes the item's error line instead.
template <class F> void dumpItem(BIO* b, F&& print, const char* errorLine)
{
    // A print that returns false and one that throws are treated alike, so one bad field costs its
    // own item and the dump goes on. Text the item put into `b` before failing stays there, ahead
    // of the error line.
    bool ok = false;
    try {
        ok = print();
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        BIO_puts(b, errorLine);
    }
}

// The dump body of the list into b; false without a list.
bool dumpBody(X509_CRL* crl, BIO* b)
{
    if (crl == nullptr) {
        return false;
    }
    BIO_puts(b, "Дамп списка отозванных сертификатов:\n");
    dumpItem(
        b,
        [&] {
            // The encoded version counts from zero, so a stored 1 prints as version 2 (0x1).
            const long v = X509_CRL_get_version(crl);
            return BIO_printf(b, "%8sВерсия %lu (0x%lx)", "", static_cast<unsigned long>(v + 1),
                              static_cast<unsigned long>(v)) > 0;
        },
        "Ошибка формирования дампа версии  СОС.\n");
    dumpItem(
        b,
        [&] {
            const X509_ALGOR* alg = nullptr;
            X509_CRL_get0_signature(crl, nullptr, &alg);
            const ASN1_OBJECT* obj = nullptr;
            if (alg != nullptr) {
                X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
            }
            // Both a nid of 0 and a nid without a long name end up as "NONE", so an unknown
            // algorithm is not an error of the item.
            const int nid = Kvo_OBJ_obj2nid(obj);
            const char* ln = nid == 0 ? nullptr : Kvo_OBJ_nid2ln(nid);
            return BIO_printf(b, "%8sАлгоритм ЭЦП: %s", "", ln == nullptr ? "NONE" : ln) > 0;
        },
        "Ошибка формирования дампа алгоритма ЭЦП СОС.\n");
    dumpItem(
        b,
        [&] {
            // The name is as long as the list makes it: no fixed buffer. The library names the
            // attribute types its table holds by their short names.
            kvo::ossl::enterObjectsOfName(X509_CRL_get_issuer(crl));
            // With a null buffer the library allocates the line itself, so it must be released
            // with `OPENSSL_free`, which accepts the null of a failed call too.
            char* line = X509_NAME_oneline(X509_CRL_get_issuer(crl), nullptr, 0);
            const bool ok = line != nullptr && BIO_printf(b, "%8sИздатель: %s", "", line) > 0;
            OPENSSL_free(line);
            return ok;
        },
        "Ошибка формирования дампа имени издателя СОС.\n");
    dumpItem(
        b,
        [&] {
            // No line break follows the date: the next item starts with one, even when this item
            // fails.
            return BIO_printf(b, "%8sДата издания: ", "") > 0 && X509_CRL_get0_lastUpdate(crl) != nullptr &&
                   ASN1_TIME_print(b, X509_CRL_get0_lastUpdate(crl)) == 1;
        },
        "Ошибка формирования дампа даты издания СОС.\n");
    dumpItem(
        b,
        [&] {
            bool ok = BIO_printf(b, "\n%8sДата следующего обновления: ", "") > 0;
            const ASN1_TIME* next = X509_CRL_get0_nextUpdate(crl);
            // The next update is optional in a CRL. Its absence prints "Нет" and counts as
            // success.
            ok = ok && (next != nullptr ? ASN1_TIME_print(b, next) == 1 : BIO_puts(b, "Нет") > 0);
            return ok && BIO_puts(b, "\n") > 0;
        },
        "Ошибка формирования дампа даты следующего обновления СОС.\n");
    // The call returns 1 for a list without extensions as well, so the error line means a real
    // print failure.
    dumpItem(
        b, [&] { return X509V3_extensions_print(b, "Расширения", X509_CRL_get0_extensions(crl), 0, 8) == 1; },
        "Ошибка формирования дампа списка расширений СОС.\n");
    STACK_OF(X509_REVOKED)* list = X509_CRL_get_REVOKED(crl);
    // A CRL that has no revoked list gives a null stack, whose count is -1. The header then says
    // the list is empty and the loop below doesn't run.
    const int n = sk_X509_REVOKED_num(list);
    dumpItem(
        b,
        [&] {
            return n > 0 ? BIO_printf(b, "Список отзыва (%d элементов):\n", n) > 0
                         : BIO_puts(b, "Список отзыва пуст.\n") > 0;
        },
        "Ошибка формирования дампа заголовка списка отзыва.\n");
    for (int i = 0; i < n; ++i) {
        const X509_REVOKED* e = sk_X509_REVOKED_value(list, i);
        // The message must outlive the `dumpItem` call that takes its `c_str()`, hence a named
        // string refilled before each part. Serial, date and extensions are separate items, so a
        // bad date doesn't hide the serial. Numbers start at 0: three entries print as 0, 1 and 2.
        TCString err;
        err.sprintf("Ошибка формирования дампа серийного номера элемента №%d.\n", i);
        dumpItem(
            b,
            [&] {
                return BIO_printf(b, "%d    Серийный Номер: ", i) > 0 &&
                       i2a_ASN1_INTEGER(b, X509_REVOKED_get0_serialNumber(e)) > 0;
            },
            err.c_str());
        err.sprintf("Ошибка формирования дампа даты отзыва элемента №%d.\n", i);
        dumpItem(
            b,
            [&] {
                return BIO_puts(b, "       Дата отзыва: ") > 0 &&
                       ASN1_TIME_print(b, X509_REVOKED_get0_revocationDate(e)) == 1 && BIO_puts(b, "\n") > 0;
            },
            err.c_str());
        err.sprintf("Ошибка формирования дампа расширений элемента №%d.\n", i);
        dumpItem(
            b,
            [&] {
                return X509V3_extensions_print(b, "Расширения элемента", X509_REVOKED_get0_extensions(e), 0,
                                               8) == 1;
            },
            err.c_str());
    }
    dumpItem(
        b,
        [&] {
            const ASN1_BIT_STRING* sig = nullptr;
            const X509_ALGOR* alg = nullptr;
            X509_CRL_get0_signature(crl, &sig, &alg);
            return alg != nullptr && sig != nullptr && X509_signature_print(b, alg, sig) == 1;
        },
        "Ошибка формирования дампа ЭЦП  СОС.\n");
    // True means the list was walked to its end. Items that failed show only as error lines in the
    // text.
    return true;
}

} // namespace

TCString& TKvoCrl::printV3ext(TCString& out)
{
    // The guard keeps `crl_` in place while its extensions are read. Without a list `out` comes
    // back unchanged.
    const TCCSLocker guard(lock_);
    if (crl_ != nullptr) {
        TX509v3ExtList(X509_CRL_get0_extensions(crl_)).getHtml(out);
    }
    return out;
}

// Appends to `out` and leaves it untouched for an empty CRL. `htmlView` uses this as the upper
// part of its page.
TCString& TKvoCrl::getView(TCString& out, bool)
{
    if (empty()) {
        return out;
    }
    lock();
    htmlAddSectionHeader(out, "Издан");
    getIssuer().getHtml(out, nullptr);
    out.cat_printf("<br><table><tr><td><b>Дата издания:</b></font></td><td>%s</td></tr>",
                   getLastUpdate().toPretty(true, true).c_str());
    // A list without a next update gets no such row. Otherwise the date is red once `isActual`
    // denies that the list is current.
    if (nextUpdate() != nullptr) {
        const TCString next = getNextUpdate().toPretty(true, true);
        if (isActual(0, false)) {
            out.cat_printf("<tr><td><b>Актуален до:</b></font></td><td>%s</td></tr>", next.c_str());
        } else {
            out.cat_printf(
                "<tr><td><b>Актуален до:</b></font></td><td><font color=\"red\">%s</font></td></tr>",
                next.c_str());
        }
    }
    out.cat_printf("<tr><td><b>Количество элементов:</b></font></td><td>%d</td></tr></table>", numRev());
    htmlAddSectionHeader(out, "Расширения");
    printV3ext(out);
    unlock();
    return out;
}

TCString& TKvoCrl::htmlView(TCString& out, bool compact)
{
    if (empty()) {
        return out;
    }
    out += "<body rigthmargin=\"10\">";
    htmlCellPadding = compact ? 0 : 2;
    // `delta_` is tested first, so a list that holds a delta is titled as base whatever
    // `isDelta()` says.
    const char* kind = delta_ != nullptr ? "базовом " : (isDelta() ? "дельта-" : "");
    out.cat_printf(
        "<blockquote><font  size=5 color=navy><b>Информация о %sсписке отозванных сертификатов</b></font>"
        "</blckquote>",
        kind);
    getView(out, false);
    htmlAddSectionHeader(out, "Список");
    out +=
        "<TABLE WIDTH=\"100%\" CELLSPACING=\"2\" CELLPADDING=\"2\" BORDER=\"0\"><b><tr bgcolor=\"#add8e6\">"
        "<td>Серийный №</td><td>Причина</td><td>Дата отзыва</td><td>Дата обнаружения</td></tr></b>";
    // The table covers this list's own entries. Those of a held delta come in the delta's table
    // further down.
    const int n = numRev();
    for (int i = 0; i < n; ++i) {
        X509_REVOKED* e = ownAt(i);
        if (e == nullptr) {
            break;
        }
        // The serial is shown whole, however long.
        const TCString serial = kvo_crl::serialBytesHex(X509_REVOKED_get0_serialNumber(e));
        // A negative reason is shown with the text of reason 0, and an invalidity date of 0 as
        // "_".
        const int reason = getRevRevokeReason(e);
        const long invalidity = getInvalidityDate(e, false);
        out.cat_printf("<tr><td>%s</td><td>%s</td><td>%s</td><td>%s</td>", serial.c_str(),
                       getRevokedReason(reason < 0 ? 0 : reason),
                       dateTimeStr(getRevokationDate(e, true), true).c_str(),
                       invalidity == 0 ? "_" : dateTimeStr(invalidity, true).c_str());
    }
    out += "</table>";
    // The delta appends its whole view, title and table included, after the base. The recursion
    // ends at a list whose `delta_` is null.
    if (delta_ != nullptr) {
        delta_->htmlView(out, compact);
    }
    return out;
}

bool TKvoCrl::saveToHtml(const char* fileName)
{
    if (fileName == nullptr || *fileName == '\0') {
        return false;
    }
    // The whole page goes into the list as one item, and a result above zero from `saveToFile`
    // counts as success.
    TCString page;
    htmlView(page, false);
    TCStringList lines;
    lines.add(page);
    return lines.saveToFile(fileName) > 0;
}

// The file is created before any text exists, so a failed dump can leave a file holding whatever
// was produced. The result is true only when the list was dumped and both the write and the close
// succeeded.
bool TKvoCrl::makeDump(const char* folder, const char* source)
{
    TCString path;
    auto file = createDumpFile(folder, path);
    if (!file) {
        BX_HLogFmtText(static_cast<int>(KVO_E_FILE_OPEN), "Ошибка открытия файла дампа СОС \"%s\"",
                       path.c_str());
        return false;
    }
    // The text is gathered in memory first because it has to be converted as a whole before it
    // reaches the file.
    const kvo_objects::BioPtr mem(BIO_new(BIO_s_mem()));
    bool written = false;
    if (mem) {
        if (source != nullptr) {
            BIO_printf(mem.get(), "Dump from \"%s\"", source);
        }
        // Held to the end of this block, so `crl_` can't be swapped while `dumpBody` walks it.
        const TCCSLocker guard(lock_);
        if (crl_ == nullptr) {
            BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION), "%s", "Отсутствуют данные СОС!");
        } else {
            written = dumpBody(crl_, mem.get());
        }
        // The text is the system's code page and OpenSSL's ASCII; log files here are UTF-8.
        const char* data = nullptr;
        // `data` points into the BIO's own buffer and isn't terminated by a zero, so the copy
        // below needs the length `n`.
        const long n = BIO_get_mem_data(mem.get(), &data);
        if (n > 0) {
            TCString text;
            text.setString(data, static_cast<unsigned>(n));
            text.toUtf8();
            // The length is taken after the conversion, which can lengthen the text: a Cyrillic
            // letter takes two bytes in UTF-8.
            if (std::fwrite(text.c_str(), 1, text.length(), file.get()) != text.length()) {
                written = false;
            }
        }
    } else {
        written = false;
    }
    // `release()` hands the file over so that the deleter doesn't close it again. Buffered text
    // may reach the disk only here, so a failed close counts as a failed write.
    if (std::fclose(file.release()) != 0) {
        written = false;
    }
    if (written) {
        BX_HLogFmtText(0, "Дамп данных СОС записан в файл \"%s\"", path.c_str());
    } else {
        BX_HLogFmtText(static_cast<int>(KVO_E_OPERATION), "%s", "Ошибка формирования дама СОС!");
    }
    return written;
}
