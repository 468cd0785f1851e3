#pragma once
// Template links: bind an object template's definitions to one object's
// variables, drive their edit-list rows and validation (design objects) or the
// reading of their values from model text (library models). Switch
// definitions make the links a tree of blocks, of which only the block keyed
// by the followed selector's value is active.

#include "core/containers.h"

#include <string>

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
    void RemoveRows(EdListModel* list);
    // Activates the blocks that match the switch values, shows or hides rows
    // and applies the definitions again.
    void Update(int show, int reload);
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

    ELTemplateOwner* m_pOwner = nullptr;
    ELObjTemplate* m_pTemplate = nullptr;
    int m_key = -1;
    Vector<ELTemplateLink> m_links;
};
