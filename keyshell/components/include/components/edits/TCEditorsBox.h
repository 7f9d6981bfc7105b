// The editors box: a scroll box that lays out one labelled editor per edit entry (the entry itself
// when it is simple, else each of its sub-entries), loads the entries' values into the editors and
// writes the edited texts back. Every editor is reached through the compound edit's text interface.
#pragma once

#include <baselib/TCString.h>

#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>

#include <functional>
#include <vector>

class QLabel;
class TCompoundEdit;
class TCXEditsEntry;

/// Asked for every new editor: the box, the editor, the value type, the entry name, and the
/// caption and value, which the handler may change. False drops the editor.
using TCreateEditorEvent = std::function<bool(QObject* sender, TCompoundEdit* edit, int type,
                                              const TCString& name, TCString& caption, TCString& value)>;
/// Called with a value on its way into an editor (may change it; the result is not used) or out
/// of one (may change it; false: the value does not count as taken).
using TEditorValueEvent = std::function<bool(QObject* sender, TCompoundEdit* edit, TCString& value)>;

class TCEditorsBox : public QScrollArea
{
    Q_OBJECT

public:
    explicit TCEditorsBox(QWidget* parent = nullptr);
    ~TCEditorsBox() override;

    /// Null: the editors' texts are stored into the current entry, the entry is forgotten and the
    /// box emptied. The current entry: its values are loaded again. Another entry: the editors'
    /// texts are stored into the old one, then the box is built for the new one. The box never
    /// frees entries.
    void setEntry(TCXEditsEntry* entry);
    TCXEditsEntry* getEntry() const { return entry_; }

    /// Builds the rows for the current entry and lays them out.
    void createEditors();
    /// Empties the box and makes one row per entry (the entry when simple, else each sub-entry).
    void createEditorsInt();
    /// Makes the row of one entry with the given width; the editor, or null (no row).
    TCompoundEdit* addEditor(TCXEditsEntry* entry, int width);
    /// Puts every editor to the right of the widest label and stretches it to the right edge.
    void realignEditors();
    /// Removes every row (editors and labels are freed).
    void Clear();

    int GetEditorCount() const { return static_cast<int>(rows_.size()); }
    /// The editor of row i; null out of range.
    TCompoundEdit* GetControls(int i) const;
    /// The entry of row i; null out of range.
    TCXEditsEntry* entryAt(int i) const;
    /// The entry of the editor's row; null for an editor not in the box.
    TCXEditsEntry* entryOfEditor(const TCompoundEdit* editor) const;
    /// The label of the editor's row; null for an editor not in the box.
    QLabel* labelOfEditor(const TCompoundEdit* editor) const;
    /// The first editor whose entry name equals name ignoring case; null when none does.
    TCompoundEdit* editorByName(const char* name) const;
    void focusEditor(const char* name);
    /// Focuses the row after the editor's; nothing on the last row or for an editor not in the box.
    void focusNext(const TCompoundEdit* editor);

    /// False for an unknown name, else setEditorsValue.
    bool setValue(const char* name, const TCString& text);
    /// False for an unknown name, else getEditorsValue.
    bool getValue(const char* name, TCString& text);
    /// OnSetEditorValue first, then the editor's setTextValue; the editor's answer.
    bool setEditorsValue(TCompoundEdit* editor, const TCString& text);
    /// The editor's text without leading and trailing blanks, then OnGetEditorValue decides (true
    /// without it).
    bool getEditorsValue(TCompoundEdit* editor, TCString& text);
    /// Loads the entry's values (each sub-entry's but those of type none) into the editors.
    void setValues();
    /// Stores the editors' texts into the entry (each sub-entry but those of type none, all visited);
    /// true when every value was taken.
    bool getValues();
    /// The first editor, in row order, whose text is blank while its entry may not be empty; null
    /// when there is none.
    TCompoundEdit* haseNotFilled() const;

    /// A click on the label of a date or time picker toggles its grayed state.
    void lblClick(QLabel* label);
    /// The picker's label turns grey while it is grayed.
    void uxdtmpckrGrayed(QObject* sender, bool isGrayed);

    /// Read-only boxes keep every editor disabled; leaving it enables the editors of enabled
    /// entries again.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on);
    /// Text editors keep their last value as well as their history.
    bool SaveValues() const { return saveValues_; }
    void SetSaveValues(bool on) { saveValues_ = on; }
    /// When not empty, each text editor keeps its history under prefix + "_" + entry name.
    const TCString& HistoryPrefix() const { return historyPrefix_; }
    void SetHistoryPrefix(const TCString& prefix) { historyPrefix_ = prefix; }

    /// The width of the box's inside, less its vertical scroll bar when the rows need one.
    int clientWidth() const;

    TCreateEditorEvent OnCreateEditor;
    TEditorValueEvent OnSetEditorValue;
    TEditorValueEvent OnGetEditorValue;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row
    {
        TCString name;
        QPointer<TCompoundEdit> editor;
        QPointer<QLabel> label;
        TCXEditsEntry* entry = nullptr;
    };

    const Row* rowOf(const TCompoundEdit* editor) const;
    int rowsBottom() const;
    bool rowsNeedScrolling() const;
    void fitContent();
    void applyEnabled(const Row& row);

    QWidget* content_;
    TCXEditsEntry* entry_ = nullptr;
    std::vector<Row> rows_;
    int widestLabel_ = 0;
    bool readOnly_ = false;
    bool saveValues_ = false;
    TCString historyPrefix_;
};
