// The resource image list.
#include "components/common/TResImageList.h"

#include "components/common/colors.h"
#include "components/common/sys_text.h"

#include <QtCore/QDir>
#include <QtGui/QImage>

#include <optional>

// The strips are compiled into this library; a static library registers them on first use.
static void registerStrips()
{
    // The lambda initialises a static local, so the registration runs once even when several lists
    // load at the same time. Q_INIT_RESOURCE must not be used inside a namespace, which is why
    // this function stands outside the unnamed one below.
    static const bool done = [] {
        Q_INIT_RESOURCE(image_strips);
        return true;
    }();
    (void)done;
}

namespace {

const QString kStripFolder = QStringLiteral(":/bitmaps");
const QString kStripSuffix = QStringLiteral(".png");

// The strip's file in the resources, its name matched without regard to letter case.
std::optional<QString> stripPath(const QString& name)
{
    // Must come before the folder is listed: until the strips are registered the listing finds
    // none of them.
    registerStrips();
    const QString wanted = name + kStripSuffix;
    for (const QString& file : QDir(kStripFolder).entryList(QDir::Files)) {
        if (file.compare(wanted, Qt::CaseInsensitive) == 0) {
            return kStripFolder + QLatin1Char('/') + file;
        }
    }
    return std::nullopt;
}

} // namespace

TResImageList::TResImageList(QObject* owner) : QObject(owner) {}

void TResImageList::SetWidth(int width)
{
    // A width of zero or less is ignored, since LoadFromResource steps by width_ and a zero step
    // would never end. Pictures cut to the old size are dropped but not cut again; that takes
    // another load.
    if (width > 0 && width != width_) {
        width_ = width;
        images_.clear();
    }
}

void TResImageList::SetHeight(int height)
{
    if (height > 0 && height != height_) {
        height_ = height;
        images_.clear();
    }
}

void TResImageList::Loaded()
{
    LoadBitmapFile();
}

void TResImageList::LoadBitmapFile()
{
    // Cleared first, so a failed load leaves the list empty here, whereas a failed direct call of
    // LoadFromResource keeps the earlier pictures.
    images_.clear();
    if (!resourceName_.isEmpty()) {
        LoadFromResource(resourceName_);
    }
}

bool TResImageList::LoadFromResource(const TCString& name)
{
    const std::optional<QString> path = stripPath(toQString(name));
    if (!path) {
        return false;
    }
    QImage strip(*path);
    if (strip.isNull() || strip.width() < 1 || strip.height() < 1) {
        return false;
    }
    // Four bytes per pixel are what the cast to QRgb below relies on, and unpremultiplied values
    // let the key be compared exactly.
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    // The bottom-left pixel names the transparent colour, as with the platform's bitmaps.
    const QRgb key = strip.pixel(0, strip.height() - 1);
    // A key pixel that is itself not opaque means the strip brings its own transparency, so
    // nothing is masked.
    if (qAlpha(key) == 255) {
        for (int y = 0; y < strip.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
            for (int x = 0; x < strip.width(); ++x) {
                if (line[x] == key) {
                    line[x] = 0;
                }
            }
        }
    }
    QList<QPixmap> images;
    // Only whole pictures are taken: a strip 70 wide with width_ 16 gives four, at 0, 16, 32 and
    // 48, and the last 6 columns are left out.
    for (int x = 0; x + width_ <= strip.width(); x += width_) {
        // Rows below a short strip stay transparent.
        const QImage picture = strip.copy(x, 0, width_, height_);
        images.append(QPixmap::fromImage(picture));
    }
    // The members change only from here on, so each failing return above leaves the earlier
    // pictures, colour and name in place.
    images_ = images;
    transparent_ = toTColor(QColor::fromRgb(key));
    resourceName_ = name;
    return true;
}

QPixmap TResImageList::Pixmap(int index) const
{
    return index >= 0 && index < images_.size() ? images_.at(index) : QPixmap();
}

QIcon TResImageList::Icon(int index) const
{
    const QPixmap p = Pixmap(index);
    return p.isNull() ? QIcon() : QIcon(p);
}
