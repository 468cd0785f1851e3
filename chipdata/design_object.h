#pragma once
// The common base of every design object (PLL, VCO, loop filter, crystal,
// channel frequency, lock detect, wizard data, the radio-link objects): a
// named node of the symbol tree, a data source and user of the network, a
// member of its workbook, and the owner of its parameters, which it binds to
// the object template of its type name and which report their edits to it.
//
// A derived class declares its parameters as members (ELDouble, ELModel) and
// lists them with AddParameter in the order of its record. That parameter
// table is the object's bookkeeping: the record (a version word, the
// object's own fields, the parameters, anything after them), the change flag
// an edit marks the object with, and the children that leave the object with
// their members. The object itself only adds what is its own: the actions an
// edit starts (OnUpdate, then the base), the fields around its parameters in
// the record, Recalculate and ComputeResult. It reads its neighbours through
// the inputs it declares (chipdata/design_inputs.h), which the design wires.

#include "chipdata/design_inputs.h"
#include "chipdata/design_seams.h"
#include "core/network/recalc_manager.h"
#include "core/network/results.h"
#include "core/parameters/template_links.h"
#include "platform/archive.h"
#include "res/command_ids.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CNQWorkbookDoc;
class EdListModel;
class LibraryObject;
class ELDouble;
class ELModel;
class ELObjTemplate;
class ELVariable;
class NQStringResult;
class NQStringSource;
class QELDesignContext;
class SimpleIniFile;

// Item ids from this value up belong to variables the template link created.
constexpr int kFirstTemplateVariableId = 0x10001;
// The item of a message that is about the object as a whole (no parameter has it).
constexpr int kWholeObject = 0;

// The record version from which on a parameter is stored; kNotStored for a
// parameter the record never holds (one the object fills from the design).
constexpr WORD kNotStored = 0;

// One label a view shows for the object, as AddLabel declared it: the value
// label of a component in a part of the block schematic or in the drawing a
// string result of the object names on a worksheet.
struct ELLabelRow {
    int schematicPart;             // a kSchematic...Part bit; 0 for a result's drawing
    const NQStringResult* drawing; // the result that names the drawing; null for the block schematic
    std::string component;         // the component's link name in the drawing
    int mode;                      // kLabelShown, kLabelHidden, ...; kLabelLeftAlone: not bound
    NQStringSource* text;          // what the value label shows; null: only the mode is applied
};

// A message that stands in the message window, said again at the end of
// every pass, until the user edits the item it is about (any item for
// kWholeObject): one the design said while it opened, or a stored value
// the object could not take.
struct ELStandingMessage {
    int itemId;
    std::string text; // without the object's name, which the window line leads with
};

// One row of an object's parameter table, as AddParameter declared it.
struct ELParameterRow {
    ELVariable* parameter;
    int itemId;
    int changeFlag;   // what an edit marks the object changed with; 0: the edit is not taken
    WORD storedSince; // the first record version that holds the parameter, or kNotStored
};

class ELObject : public NQResultsSource, public NQWorkbookDocObject, public ELTemplateOwner {
public:
    // Registers with the context's workbook; the template is bound later by
    // AttachTemplate. recordVersion is the version word the object's record
    // is written with; a record of a later version is refused.
    ELObject(QELDesignContext& context, const char* typeName, WORD recordVersion = 1);
    ~ELObject() override;

    // --- The interface of a design object, in this order.
    // Validates the variables of the active template blocks; false when any fails.
    virtual bool ValidateParameters(std::string& messages);
    // Binds the definitions again (shown, defaults reloaded), then the edit
    // list's layout; with recalc nonzero a pass of that kind follows.
    virtual void Refresh(int recalc);
    virtual void OnLinksUpdated() {}
    // ELTemplateOwner::ConfigureParameters: runs after every binding update.
    void ConfigureParameters() override {}
    virtual void OnTemplateLinked() {}
    // The object's record in the design part of the document: the version
    // word, SerializeLeadingFields, the stored parameters of the table (for
    // each record block its own version word first), SerializeTrailingFields.
    // Every archive error on the way names the object's record.
    virtual void Serialize(Archive& ar);
    // Stores the record as Serialize does and tells where each stored
    // parameter's record lies in what was stored: by parameter row, its
    // first byte and its size (both 0 for a row not stored).
    struct RecordSpan {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        bool operator==(const RecordSpan&) const = default;
    };
    void StoreRecord(Archive& ar, std::vector<RecordSpan>& parameters);
    // The object's keys of the programming hand-off; none in the base.
    virtual void WriteProgrammingKeys(SimpleIniFile& ini);
    // A new design takes the values its wizard template gives ("loopBW",
    // "paLevel") as user values of the parameters they name; none in the base.
    virtual void ApplyDesignTemplate(const LibraryObject& designTemplate);
    // The design's settings changed (Design Properties, a new design's
    // settings, a modulation, depth, deviation or lock detect typed on the
    // list), before the pass that computes the change: the object shows at
    // once what ConfigureParameters takes from the settings when a design
    // opens, so that a pass that stops short of the object leaves what the
    // file, opened again, shows. Nothing in the base.
    virtual void OnSettingsChanged() {}

    // --- Wiring (chipdata/design_inputs.h).
    // Makes source a data source of this object (mask and flag as
    // NQDataSource::AddUser takes them) and hands it to the ports that take
    // it: this object's inputs, and the source's outputs that feed this
    // object. Returns the number of ports that took it.
    int ConnectInput(ELObject& source, int mask = -1, int flag = 1);
    // Hands source to the ports only: for a neighbour whose changes reach the
    // object some other way (the design-changed relay of the loop filter).
    int BindInput(ELObject& source);
    const std::vector<DesignPort*>& GetInputs() const { return m_inputs; }
    const std::vector<DesignPort*>& GetOutputs() const { return m_outputs; }

    // Looks the type name up in the process's template manager and binds it.
    void AttachTemplate();
    // Replaces the template link by a new one bound to the template.
    void CreateTemplateLink();
    // The design opened: the template links take the switches' values read
    // (their blocks' definitions, the rows they show), and from now on a
    // switch's change updates them, with or without a list.
    void FollowTemplateLinks();
    // Gives a variable a design template's value as the user's, through its
    // row's checks; 0 when the symbol is no variable or its row refuses the
    // value, which the object then says (the value it was made with stays).
    int SetVariableValue(double value, NQSymbol* symbol);

    // NQUpdateSource: an edit of a parameter in the table marks the object
    // changed with the row's flag; an edit of a template-created variable
    // with the flag SetTemplateVariableChangeFlag gave; item -1 is taken
    // without a change; anything else is refused (0).
    int OnUpdate(int itemId) override;
    int OnItemEvent(int itemId, int kind, int key) override;
    int OnItemNotify(int itemId, int code, int arg) override;
    int GetItemIcon(int itemId) override;
    std::string GetItemTip(int itemId) override;
    // Said once, in the message window at the end of the next pass (the one
    // the edit asked for), under the object's name.
    void SayHeldEdit(int itemId, const std::string& words) override;
    // NQDataSource: the standing messages, each under the object's name;
    // nonzero while any stands. An object with warnings of its own says
    // them too and adds its answer to the base's.
    int ReportWarnings() override;
    int Validate(int itemId) override;
    int ComputeResult(NQResult* result, int arg) override;
    void Recalculate(NQRecalcManager* manager, int force) override;
    // NQWorkbookDocObject
    void OnPostedCall(std::intptr_t arg) override;

    // ELTemplateOwner
    NQSymbol* GetTemplateSymbol() override { return this; }
    NQUpdateSource* GetTemplateUpdateSource() override { return this; }
    int NextTemplateVariableId() override { return ++m_templateVariableCounter; }

    QELDesignContext& GetContext() const { return *m_pContext; }
    CNQWorkbookDoc* GetWorkbook() const;
    ELObjTemplate* GetObjectTemplate() const { return m_pTemplate; }
    ELTemplateBlockLink* GetTemplateLink() const { return m_pLink.get(); }
    // The edit list that shows the object's rows (the document attaches it).
    void SetEditList(EdListModel* list) { m_pEditList = list; }
    EdListModel* GetEditList() const { return m_pEditList; }
    int GetViewFlags() const { return m_viewFlags; }

    // A parameter of the object by name and kind, or null.
    ELDouble* FindDouble(const char* name) const;
    ELModel* FindModel(const char* name) const;

    // The object is part of the receive path and the design has no receiver
    // (a transmitter-only design): it switches itself off.
    bool IsLeftOutOfDesign() const;

    // The parameter table, in record order.
    const std::vector<ELParameterRow>& GetParameterRows() const { return m_rows; }
    // The row of an item id, or null.
    const ELParameterRow* FindParameterRow(int itemId) const;

    const std::vector<ELStandingMessage>& GetStandingMessages() const { return m_standing; }

    // The labels the object declared, which the views bind when they show
    // the drawing, in declaration order.
    const std::vector<ELLabelRow>& GetLabelRows() const { return m_labels; }
    // The label of a component, or null.
    const ELLabelRow* FindLabel(const std::string& component) const;

protected:
    // Declares a member parameter as the next row of the table: names it,
    // makes the object its owner under the item id and adds it as a
    // reference child (the object holds it by value; the member takes itself
    // out of the tree when it goes). changeFlag is what an edit of it marks
    // the object changed with, 0 when the object does not take the edit.
    void AddParameter(ELVariable& parameter, const char* name, int itemId, int changeFlag,
                      WORD storedSince = 1);
    // A parameter that the record holds but no row shows: no name, no child
    // (the template cannot reach it), item id -1.
    void AddUnlistedParameter(ELVariable& parameter, WORD storedSince = 1);
    // Starts a block of the record with its own version word: the parameters
    // declared after it follow that word (a derived class that versions its
    // part of the record apart from its base).
    void AddRecordBlock(WORD version);
    // What an edit of a variable the template link created marks the object
    // changed with; 0 (the default) does not take such edits.
    void SetTemplateVariableChangeFlag(int flag) { m_templateVariableChangeFlag = flag; }
    // The object's own fields before its parameters in the record, and after
    // them; version is the one the record was written with (the object's own
    // when storing). Both run when storing and when loading.
    virtual void SerializeLeadingFields(Archive& /*ar*/, WORD /*version*/) {}
    virtual void SerializeTrailingFields(Archive& /*ar*/, WORD /*version*/) {}
    // Loading: what a parameter just read from the record starting at
    // recordByte may hold beyond its own record's checks, as the object
    // knows it; a value the program could not have written refuses the file
    // (Archive::ThrowCorruptAt).
    virtual void CheckStoredParameter(const Archive& /*ar*/, const ELParameterRow& /*row*/,
                                      std::size_t /*recordByte*/) {}
    // The design changed since the objects last read it (DS_DESIGN_CHANGED).
    bool DesignChanged() const;
    // Posts a command to the workbook view; 0 when there is no view.
    int PostCommand(unsigned command) const;
    // A message box with OK, through the workbook's message box when there
    // is one; its Help opens the item's topic (MessageHelpContext). While the
    // design opens the message stands in the message window instead, about
    // the item given; and a pass does not show again what stands there
    // already.
    void ShowMessage(const std::string& text, int itemId = kWholeObject);
    // The help of a message about an item: the item's parameter's, or for
    // the whole object that of its first row with help; 0 for none.
    int MessageHelpContext(int itemId) const;
    // A condition about an item that every pass meets again while it lasts
    // (a sync word longer than the word length): the box once, in the pass
    // that first meets it, then one standing line in the message window at
    // the end of each pass until the object withdraws it or the user edits
    // the item. A new text about the item takes the old one's place. Outside
    // a pass (an edit being refused) it is a box, as ShowMessage.
    void ShowStandingMessage(const std::string& text, int itemId);
    // The condition about the item has ended: its standing message goes.
    void WithdrawMessages(int itemId);
    // Declares a label: the component's value label in the block schematic's
    // part, or in the drawing the result names, shows text (null for a
    // symbol without a value) in the mode given.
    void AddLabel(int schematicPart, const char* component, NQStringSource* text, int mode = kLabelShown);
    void AddLabel(const NQStringResult& drawing, const char* component, NQStringSource* text,
                  int mode = kLabelShown);
    // Gives each label the mode modeOf answers for it; the views that show
    // a label whose mode changed follow at once.
    void SetLabelModes(const std::function<int(const ELLabelRow&)>& modeOf);
    void SetLabelMode(const std::string& component, int mode);
    // Tells the views that a result of the object names another drawing.
    void LabelsChanged() const;

private:
    friend class DesignPort;

    // Serialize, telling the stored parameters' spans when asked.
    void SerializeRecord(Archive& ar, std::vector<RecordSpan>* spans);

    // Joins the standing messages (once) and the recalculation manager's
    // list of sources with warnings to say.
    void AddStandingMessage(int itemId, const std::string& text);
    bool Stands(int itemId, const std::string& text) const;

    // A record block: its version word and its first row of the table.
    struct RecordBlock {
        WORD version;
        std::size_t firstRow;
    };

    std::vector<ELParameterRow> m_rows;
    std::vector<RecordBlock> m_blocks;
    std::vector<ELLabelRow> m_labels;
    std::vector<ELStandingMessage> m_standing;
    // SayHeldEdit's words, until the end of the next pass.
    std::vector<std::string> m_heldEdits;
    int m_templateVariableChangeFlag = 0;
    ELObjTemplate* m_pTemplate = nullptr;
    std::unique_ptr<ELTemplateBlockLink> m_pLink;
    EdListModel* m_pEditList = nullptr;
    bool m_followsTemplateLinks = false;
    int m_viewFlags = 0;
    int m_templateVariableCounter = 0x10000;
    QELDesignContext* m_pContext;
    // The ports the members declare, in declaration order; not owned.
    std::vector<DesignPort*> m_inputs;
    std::vector<DesignPort*> m_outputs;
};

// The design objects of the receive path, by type name: the radio link, the
// receiver, the packet format and the sync word. A transmitter-only design
// switches them off, hands off none of their keys and hides the worksheets
// that show them.
bool IsReceivePathObject(const char* typeName);
