#pragma once
// Template links: bind an object template's definitions to one object's
// variables, drive their edit-list rows and validation (design objects) or the
// reading of their values from model text (library models). Switch
// definitions make the links a tree of blocks, of which only the block keyed
// by the followed selector's value is active.

#include "core/containers.h"

#include <memory>
#include <string>
#include <vector>

class EdListInsertPath;
class ELObjTemplate;
class ELTemplate;
class ELVariable;
class EdListModel;
class EdListRow;
class ExpressionParser;
class LibraryObject;
class LibVariable;
class NQSymbol;
class NQUpdateSource;

// What a link needs of the design object whose parameters it binds.
class ELTemplateOwner {
public:
    virtual ~ELTemplateOwner() = default;
    // The symbol whose children are the parameters.
    virtual NQSymbol* GetTemplateSymbol() = 0;
    // The part that every parameter reports its changes to.
    virtual NQUpdateSource* GetTemplateUpdateSource() = 0;
    // The item id of the next variable the link has to create (0x10001 and up).
    virtual int NextTemplateVariableId() = 0;
    // Runs after every update of the links: which parameters are entered,
    // calculated or read-only for the current chip and mode.
    virtual void ConfigureParameters() {}
};

class ELTemplateBlockLink;
class LinkOutline;

// The link of one definition to one variable.
class ELTemplateLink {
public:
    enum Flags : int {
        kLibrary = 0x1,      // bound to a library variable
        kObject = 0x2,       // bound to a design-object variable
        kSwitch = 0x4,       // the blocks are the active part
        kNestedBlocks = 0x8, // block rows go one level below the followed variable's row
        kHidden = 0x10,      // the row is kept hidden
        kFormat = 0x100,     // only a change of the edit-list insert depth
    };

    ELTemplateLink() = default;
    virtual ~ELTemplateLink();

    int flags = 0;
    LibVariable* libVariable = nullptr;
    ELVariable* variable = nullptr;
    EdListRow* row = nullptr;
    int rowId = -1; // the row's id, to find it still in the list before removing it
    ELTemplate* definition = nullptr;
    Vector<ELTemplateBlockLink> blocks;

    // The template shows the link's row: its block is in force, its
    // definition is not hidden and a parameter is bound. Kept whether or not
    // a list made the row.
    bool shown = false;
    // Whether the row shows: the template shows it, its parameter is shown
    // through this link and the parameter's owner does not hide it.
    bool ShowsRow() const;
    // The row, where a list made one, shows as ShowsRow says.
    void SyncRow();
};

// The link of one object template to one object.
class ELTemplateBlockLink {
public:
    ELTemplateBlockLink() = default;
    virtual ~ELTemplateBlockLink();

    // blockIndex is -1 for the top block, the block's position for nested ones.
    void BindObject(ELObjTemplate* t, ELTemplateOwner* owner, int blockIndex);
    void BindLibrary(ELObjTemplate* t, LibraryObject* model, int blockIndex);

    // Creates the rows of the links at the list's insert path.
    void AddRows(EdListModel* list);
    // The same rows in an outline, without a list.
    void AddOutline(LinkOutline& outline);
    void RemoveRows(EdListModel* list);
    // Activates the blocks that match the switch values, shows or hides rows
    // and applies the definitions again.
    void Update(int show, int reload);
    // The parameters shown through these links are shown through none
    // (before the links go while the parameters stay).
    void ReleaseParameters();
    // Validates the variables of the active blocks; false when any fails.
    bool Validate(std::string& errors);
    // Library models: every active variable takes its value from the text.
    void ReadValues(ExpressionParser& parser, std::string& errors);

    ELTemplateOwner* GetOwner() const { return m_pOwner; }
    ELObjTemplate* GetTemplate() const { return m_pTemplate; }
    int GetKey() const { return m_key; }
    const Vector<ELTemplateLink>& GetLinks() const { return m_links; }

private:
    void Start(ELObjTemplate* t);
    // The rows of the links at the insert path of `rows` (a list, an outline).
    template <class Rows> void AddRowsTo(Rows& rows);

    ELTemplateOwner* m_pOwner = nullptr;
    ELObjTemplate* m_pTemplate = nullptr;
    int m_key = -1;
    Vector<ELTemplateLink> m_links;
};

// The rows the template links of a design's objects make in its parameter
// list, in the list's order and nesting, kept without a list: what the
// report's "Summary of Settings" reads, so that a design without a window
// sums up its settings as the list of one with a window shows them. The
// links must outlive the outline.
class LinkOutline {
public:
    LinkOutline();
    ~LinkOutline();
    LinkOutline(const LinkOutline&) = delete;
    LinkOutline& operator=(const LinkOutline&) = delete;

    // A group's caption, at the top level.
    void AddCaption(const std::string& caption);
    // The next block's rows go under the row of `under` (at the top level
    // for none, or one the outline does not hold).
    void StartUnder(const ELTemplateLink* under);
    void AddBlock(ELTemplateBlockLink& block);

    // The lines of the rows the list shows, as EdListModel::CollectText
    // gives them, top-level captions bold as the parameter list draws them.
    void CollectText(std::vector<std::string>& lines) const;

    // For the links that add their rows.
    EdListInsertPath& Path() { return *m_path; }
    void Add(const ELTemplateLink& link);

private:
    struct Entry {
        std::string caption; // a group's; empty for a link's row
        const ELTemplateLink* link = nullptr;
        int parent = 0; // the parent's index + 1; 0 at the top level
    };
    void Collect(std::size_t index, const std::vector<std::vector<std::size_t>>& children,
                 std::vector<std::string>& lines) const;

    std::vector<Entry> m_entries;
    std::unique_ptr<EdListInsertPath> m_path;
};
