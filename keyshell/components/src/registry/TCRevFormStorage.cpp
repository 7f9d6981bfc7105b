// The form placement store over the per-user registry.
#include "components/registry/TCRevFormStorage.h"

#include "components/common/sys_text.h"
#include "components/registry/TRegistry.h"
#include "components/registry/TRegistryInfo.h"
#include "components/registry/form_placement.h"

#include <QtCore/QEvent>
#include <QtCore/QMetaProperty>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <optional>

namespace {

const QString kFormName = QStringLiteral("%FORM_NAME%");
// Window coordinates and sizes beyond this are no placement of a real screen.
constexpr int kMaxCoordinate = 32767;

// The window states as stored.
enum StoredState {
    kStateNormal = 0,
    kStateMinimized = 1,
    kStateMaximized = 2,
};

// The widget's geometry properties by their stored names.
enum class Geometry {
    None,
    Left,
    Top,
    Width,
    Height,
};

Geometry geometryProperty(const QString& name)
{
    if (name.compare(QStringLiteral("Left"), Qt::CaseInsensitive) == 0) {
        return Geometry::Left;
    }
    if (name.compare(QStringLiteral("Top"), Qt::CaseInsensitive) == 0) {
        return Geometry::Top;
    }
    if (name.compare(QStringLiteral("Width"), Qt::CaseInsensitive) == 0) {
        return Geometry::Width;
    }
    if (name.compare(QStringLiteral("Height"), Qt::CaseInsensitive) == 0) {
        return Geometry::Height;
    }
    return Geometry::None;
}

// The object's property of that name, letter case ignored ("Text" finds "text").
std::optional<QMetaProperty> findProperty(const QObject* object, const QString& name)
{
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (QString::fromLatin1(p.name()).compare(name, Qt::CaseInsensitive) == 0) {
            return p;
        }
    }
    return std::nullopt;
}

bool storedAsNumber(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool fitsCoordinate(int v)
{
    return v >= -kMaxCoordinate && v <= kMaxCoordinate;
}

bool fitsSize(int v)
{
    return v > 0 && v <= kMaxCoordinate;
}

// An integer value; none when missing or of another type.
std::optional<int> readInt(TRegistry* reg, const char* name)
{
    int v = 0;
    if (reg->GetDataType(name) != rdInteger || regReadInt(reg, name, v, 0) != 0) {
        return std::nullopt;
    }
    return v;
}

void setGeometryPart(QWidget* w, Geometry part, int v)
{
    const bool size = part == Geometry::Width || part == Geometry::Height;
    if (!(size ? fitsSize(v) : fitsCoordinate(v))) {
        return;
    }
    switch (part) {
    case Geometry::Left:
        w->move(v, w->y());
        break;
    case Geometry::Top:
        w->move(w->x(), v);
        break;
    case Geometry::Width:
        w->resize(v, w->height());
        break;
    case Geometry::Height:
        w->resize(w->width(), v);
        break;
    case Geometry::None:
        break;
    }
}

int geometryPart(const QWidget* w, Geometry part)
{
    switch (part) {
    case Geometry::Left:
        return w->x();
    case Geometry::Top:
        return w->y();
    case Geometry::Width:
        return w->width();
    case Geometry::Height:
        return w->height();
    case Geometry::None:
        break;
    }
    return 0;
}

// One entry of the listed properties: the object it names, the property's name and the registry
// value that keeps it (the entry as system text); for a widget's geometry property, the widget and
// the part.
struct Listed
{
    QObject* object = nullptr;
    QString name;
    TCString valueName;
    QWidget* widget = nullptr;
    Geometry part = Geometry::None;
};

// "Control.Property": the control is the form itself when it carries the form's name, else the
// form's descendant of that name. No object for an entry without both parts.
Listed findListed(QWidget* form, const QString& entry)
{
    const qsizetype dot = entry.indexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == entry.size() - 1) {
        return {};
    }
    const QString owner = entry.left(dot);
    Listed listed{owner == form->objectName() ? form : form->findChild<QObject*>(owner), entry.mid(dot + 1),
                  toSysText(entry)};
    if (auto* widget = qobject_cast<QWidget*>(listed.object)) {
        listed.part = geometryProperty(listed.name);
        listed.widget = listed.part != Geometry::None ? widget : nullptr;
    }
    return listed;
}

} // namespace

TCRevFormStorage::TCRevFormStorage(QWidget* form)
    : QObject(form), form_(form), appStoragePath_(QStringLiteral("Software\\Velmar\\") + kFormName)
{
}

TCRevFormStorage::~TCRevFormStorage() = default;

void TCRevFormStorage::SetIniFileName(const QString& name)
{
    iniFileName_ = name;
    updatePath();
}

void TCRevFormStorage::SetIniSection(const QString& section)
{
    iniSection_ = section;
    updatePath();
}

void TCRevFormStorage::updatePath()
{
    if (iniFileName_.isEmpty() || iniSection_.isEmpty()) {
        return;
    }
    QString path = iniFileName_;
    if (!path.endsWith(QLatin1Char('\\'))) {
        path += QLatin1Char('\\');
    }
    appStoragePath_ = path + iniSection_;
}

QString TCRevFormStorage::StorageKey() const
{
    if (!appStoragePath_.contains(kFormName)) {
        return appStoragePath_;
    }
    if (form_ == nullptr || form_->objectName().isEmpty()) {
        return QString();
    }
    QString key = appStoragePath_;
    return key.replace(kFormName, form_->objectName());
}

bool TCRevFormStorage::createStorage()
{
    if (storage_ == nullptr) {
        storage_ = std::make_unique<TRegistry>();
        storage_->SetRootKey(HKEY_CURRENT_USER);
    }
    return storage_ != nullptr;
}

bool TCRevFormStorage::store()
{
    const QString key = StorageKey();
    if (!createStorage() || form_ == nullptr || key.isEmpty()) {
        return false;
    }
    storage_->CloseKey();
    if (!storage_->OpenKey(toSysText(QStringLiteral("\\") + key).c_str(), true)) {
        return false;
    }
    TRegistry* reg = storage_.get();
    const Qt::WindowStates states = form_->windowState();
    const int state = (states & Qt::WindowMinimized) != 0   ? kStateMinimized
                      : (states & Qt::WindowMaximized) != 0 ? kStateMaximized
                                                            : kStateNormal;
    // A minimised or maximised form keeps the place it comes back to. Position and size are both
    // those of the client area, as restore puts them back: the window frame, which the window
    // system may report late, takes no part.
    const QRect normal = state == kStateNormal ? form_->geometry() : form_->normalGeometry();
    bool ok = regWriteInt(reg, "Left", normal.x()) == 0;
    ok = regWriteInt(reg, "Top", normal.y()) == 0 && ok;
    ok = regWriteInt(reg, "Width", normal.width()) == 0 && ok;
    ok = regWriteInt(reg, "Height", normal.height()) == 0 && ok;
    ok = regWriteInt(reg, "State", state) == 0 && ok;
    for (const QString& entry : storedProps_) {
        const Listed listed = findListed(form_, entry);
        if (listed.object == nullptr) {
            continue;
        }
        if (listed.widget != nullptr) {
            ok = regWriteInt(reg, listed.valueName.c_str(), geometryPart(listed.widget, listed.part)) == 0 &&
                 ok;
            continue;
        }
        const std::optional<QMetaProperty> property = findProperty(listed.object, listed.name);
        if (!property || !property->isReadable()) {
            continue;
        }
        const QVariant value = property->read(listed.object);
        if (storedAsNumber(value)) {
            ok = regWriteInt(reg, listed.valueName.c_str(), value.toInt()) == 0 && ok;
        } else if (value.canConvert<QString>()) {
            ok =
                regWriteString(reg, listed.valueName.c_str(), toSysText(value.toString()).c_str()) == 0 && ok;
        }
    }
    storage_->CloseKey();
    return ok;
}

bool TCRevFormStorage::restore()
{
    const QString key = StorageKey();
    if (!createStorage() || form_ == nullptr || key.isEmpty()) {
        return false;
    }
    storage_->CloseKey();
    // Nothing stored yet: the form stays as it is.
    if (!storage_->OpenKeyReadOnly(toSysText(QStringLiteral("\\") + key).c_str())) {
        return true;
    }
    TRegistry* reg = storage_.get();
    const std::optional<int> left = readInt(reg, "Left");
    const std::optional<int> top = readInt(reg, "Top");
    const std::optional<int> width = readInt(reg, "Width");
    const std::optional<int> height = readInt(reg, "Height");
    QRect placed = form_->geometry();
    const bool moved = left && top && fitsCoordinate(*left) && fitsCoordinate(*top);
    if (moved) {
        placed.moveTo(*left, *top);
    }
    if (width && height && fitsSize(*width) && fitsSize(*height)) {
        placed.setSize(
            QSize(*width, *height).expandedTo(form_->minimumSize()).boundedTo(form_->maximumSize()));
    }
    if (moved) {
        form_->setGeometry(placed);
    } else {
        form_->resize(placed.size());
    }
    if (const std::optional<int> state = readInt(reg, "State")) {
        if (*state == kStateMaximized) {
            form_->setWindowState(form_->windowState() | Qt::WindowMaximized);
        } else if (*state == kStateNormal) {
            form_->setWindowState(form_->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
        }
    }
    for (const QString& entry : storedProps_) {
        const Listed listed = findListed(form_, entry);
        if (listed.object == nullptr) {
            continue;
        }
        if (listed.widget != nullptr) {
            if (const std::optional<int> v = readInt(reg, listed.valueName.c_str())) {
                setGeometryPart(listed.widget, listed.part, *v);
            }
            continue;
        }
        const std::optional<QMetaProperty> property = findProperty(listed.object, listed.name);
        if (!property || !property->isWritable()) {
            continue;
        }
        // A value comes back only in the form it is stored in: a number for numbers and flags,
        // a text for the rest.
        QVariant value;
        if (storedAsNumber(property->read(listed.object))) {
            if (const std::optional<int> v = readInt(reg, listed.valueName.c_str())) {
                value = *v;
            }
        } else if (reg->GetDataType(listed.valueName.c_str()) == rdString) {
            try {
                value = toQString(reg->ReadString(listed.valueName.c_str()));
            } catch (const ERegistryException&) {
                value = QVariant();
            }
        }
        if (value.isValid() && value.convert(property->metaType())) {
            property->write(listed.object, value);
        }
    }
    storage_->CloseKey();
    // The form may still grow (restored texts, lists filled after the restore) until it is
    // shown: it is put onto a screen then, with its final size.
    if (moved && !placeOnShow_) {
        placeOnShow_ = true;
        form_->installEventFilter(this);
    }
    return true;
}

bool TCRevFormStorage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_ && event->type() == QEvent::Show && placeOnShow_) {
        placeOnShow_ = false;
        form_->removeEventFilter(this);
        // The children are shown by now, and lists sized by their contents have asked for room:
        // the layout gives the form its final size before the place is checked.
        if (QLayout* layout = form_->layout()) {
            layout->activate();
        }
        form_->setGeometry(placedOnScreen(form_, form_->geometry()));
    }
    return QObject::eventFilter(watched, event);
}
