// The placement store of a form: its position, size and state and the listed properties of its
// controls ("Edit1.Text", "pnl2.Width"), kept in the per-user registry under
// IniFileName\IniSection, where "%FORM_NAME%" stands for the form's name.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class QWidget;
class TRegistry;

class TCRevFormStorage : public QObject
{
    Q_OBJECT

public:
    /// The store of form (its owner); the path starts as "Software\Velmar\%FORM_NAME%".
    explicit TCRevFormStorage(QWidget* form);
    ~TCRevFormStorage() override;

    /// The registry key under the current user's root, for example "Software\Velmar\Kvo509".
    QString GetIniFileName() const { return iniFileName_; }
    void SetIniFileName(const QString& name);
    /// The sub-key for the form, usually "%FORM_NAME%".
    QString GetIniSection() const { return iniSection_; }
    void SetIniSection(const QString& section);
    /// Kept only: the store always uses the registry.
    bool UseRegistry() const { return useRegistry_; }
    void SetUseRegistry(bool on) { useRegistry_ = on; }

    /// The storage path: IniFileName, one "\", IniSection, once both are set.
    QString AppStoragePath() const { return appStoragePath_; }
    void SetAppStoragePath(const QString& path) { appStoragePath_ = path; }
    /// The path with "%FORM_NAME%" replaced by the form's name (empty when the form has none).
    QString StorageKey() const;
    /// The listed properties: the control's name (the form's own for "Left" and the like without
    /// a dot), a dot and the property's name.
    QStringList StoredProps() const { return storedProps_; }
    void SetStoredProps(const QStringList& props) { storedProps_ = props; }

    /// Attaches the registry storage (current-user root) when none is; true when one is attached.
    bool createStorage();
    /// Writes the placement and the listed properties. False when nothing could be written (no
    /// key name, or the key could not be made).
    bool store();
    /// Puts the stored placement and properties back; values missing, of another type or out
    /// of range leave what they would set. A restored position is moved, when the form is next
    /// shown, so that the whole window lies on a screen. False when the key name is missing.
    bool restore();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updatePath();

    QWidget* form_;
    std::unique_ptr<TRegistry> storage_;
    QString iniFileName_;
    QString iniSection_;
    QString appStoragePath_;
    QStringList storedProps_;
    bool useRegistry_ = true;
    bool placeOnShow_ = false;
};
