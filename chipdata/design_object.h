#pragma once
// The common base of every design object (PLL, VCO, loop filter, crystal,
// channel frequency, lock detect, wizard data, the radio-link objects): a
// named node of the symbol tree, a data source and user of the network, a
// member of its workbook, and the owner of its parameters, which it binds to
// the object template of its type name and which report their edits to it.
//
// A derived class declares its parameters as members (ELDouble, ELModel),
// names and numbers them with AddParameter in declaration order, and calls
// DetachReferenceChildren() first in its destructor. It replaces OnUpdate by
// a switch on the item id, reads the design in Recalculate, and overrides the
// archive and key operations it has. It reads its neighbours through the
// inputs it declares (chipdata/design_inputs.h), which the design wires.

#include "chipdata/design_inputs.h"
#include "core/network/recalc_manager.h"
#include "core/network/results.h"
#include "core/parameters/template_links.h"
#include "res/command_ids.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Archive;
class CNQWorkbookDoc;
class EdListModel;
class LibraryObject;
class ELDouble;
class ELModel;
class ELObjTemplate;
class ELVariable;
class NQStringSource;
class QELDesignContext;
class SimpleIniFile;

// Item ids from this value up belong to variables the template link created.
constexpr int kFirstTemplateVariableId = 0x10001;

class ELObject : public NQResultsSource, public NQWorkbookDocObject, public ELTemplateOwner {
public:
    // Registers with the context's workbook; the template is bound later by AttachTemplate.
    ELObject(QELDesignContext& context, const char* typeName);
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
    // The object's record in the design part of the document; nothing in the base.
    virtual void Serialize(Archive& ar);
    // The object's keys of the programming hand-off; none in the base.
    virtual void WriteProgrammingKeys(SimpleIniFile& ini);
    // A new design takes the values its wizard template gives ("loopBW",
    // "paLevel") as user values of the parameters they name; none in the base.
    virtual void ApplyDesignTemplate(const LibraryObject& designTemplate);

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
    // Gives a variable a user value; 0 when the symbol is no variable.
    static int SetVariableValue(double value, NQSymbol* symbol);

    // NQUpdateSource: a design object takes only item -1 unless it says more.
    int OnUpdate(int itemId) override;
    int OnItemEvent(int itemId, int kind, int key) override;
    int OnItemNotify(int itemId, int code, int arg) override;
    int GetItemIcon(int itemId) override;
    std::string GetItemTip(int itemId) override;
    // NQDataSource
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

protected:
    // Names a member parameter, makes the object its owner under the item id
    // and adds it as a reference child (the object holds it by value).
    void AddParameter(ELVariable& parameter, const char* name, int itemId);
    // The design changed since the objects last read it (DS_DESIGN_CHANGED).
    bool DesignChanged() const;
    // Posts a command to the workbook view; 0 when there is no view.
    int PostCommand(unsigned command) const;
    // A message box with OK, through the workbook's message box when there is one.
    void ShowMessage(const std::string& text) const;
    // When the schematic part's bit is set: clears it and shows each named
    // component's value label as a view of its parameter.
    void BindSchematicLabels(int partBit,
                             std::initializer_list<std::pair<const char*, NQStringSource*>> labels);

private:
    friend class DesignPort;

    ELObjTemplate* m_pTemplate = nullptr;
    std::unique_ptr<ELTemplateBlockLink> m_pLink;
    EdListModel* m_pEditList = nullptr;
    int m_viewFlags = 0;
    int m_templateVariableCounter = 0x10000;
    QELDesignContext* m_pContext;
    // The ports the members declare, in declaration order; not owned.
    std::vector<DesignPort*> m_inputs;
    std::vector<DesignPort*> m_outputs;
};
