// The staged drawings as the design shows them, painted offscreen: the block
// diagram of designs with each lock-detect kind, with the labels the real
// design objects declare, and the link budget's diagram and text, whose
// labels follow the parameters. Set QEL_SCHEMATIC_GRABS to a folder to keep the pictures.

#include "../drawing/sheet_host_helpers.h"
#include "design/design_table.h"

#include "views/drawing/font_manager.h"
#include "views/schematic/block_schematic.h"
#include "views/schematic/result_views.h"
#include "views/schematic/schematic_bindings.h"
#include "views/schematic/schematic_lib.h"

#include "linksim/output_matching.h"
#include "linksim/radio_link.h"
#include "platform/file_io.h"
#include "synth/channel_frequency.h"
#include "synth/crystal_osc.h"
#include "synth/lock_detect.h"
#include "synth/loop_filter.h"
#include "synth/pll.h"
#include "synth/vco.h"
#include "tests/linksim/link_fixture.h"
#include "tests/views/schematic/staged_libraries.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

void Save(const QImage& image, const std::string& name) {
    const char* dir = std::getenv("QEL_SCHEMATIC_GRABS");
    if (dir && *dir) image.save(QString("%1/%2.png").arg(dir, QString::fromStdString(name)));
}

// The results of the design document's workbook, for the views on a sheet.
class DocumentBook : public ISheetWorkbook {
public:
    explicit DocumentBook(CNQWorkbookDoc& doc) : m_doc(doc) {}
    bool IsDeferredInitPending() const override { return false; }
    NQResult* FindResultPath(const std::string& path) override {
        return m_doc.FindResultPath(path.c_str(), nullptr);
    }

private:
    CNQWorkbookDoc& m_doc;
};

int VisibleMarkers(const NQSubSchematic& s) {
    int n = 0;
    for (DrawObject* o = s.objects.head; o; o = o->m_pNext)
        if (o->GetTypeCode() == kSchTerminal && static_cast<NQSchTerminal*>(o)->markerShown) ++n;
    return n;
}

std::string LabelText(NQSubSchematic* part, const char* name) {
    // Mode 1 only shows the component again, as a label bound in that mode does.
    ELStringView* label = part ? part->LinkComponent(name, 1) : nullptr;
    return label ? label->GetText() : std::string("<none>");
}

bool HasDarkPixel(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) return true;
    return false;
}

} // namespace

TEST(SchematicShotsTest, BlockDiagramOfEachLockDetectKind) {
    NQFontManager fonts;
    StagedLibraries staged;
    ASSERT_EQ(staged.chips.openFailed, 0);
    // The LXQ3683 designs bind every part; the LXQ3687, whose drawing
    // carries the external VCO inductor, is drawn with each kind too.
    for (const std::string chip : {"LXQ3683", "LXQ3687"})
        for (bool txOnly : {true, false}) {
            for (int kind = LOCK_DETECT_NONE; kind <= LOCK_DETECT_DIGITAL; ++kind) {
                const std::string name =
                    "block_" + chip + (txOnly ? "_tx" : "_txrx") + "_lockdetect" + std::to_string(kind);
                SCOPED_TRACE(name);
                DesignFixture f;
                f.Add<ELO_PLL>(kSlotPLL);
                f.Add<ELO_VCO>(kSlotVCO);
                f.Add<ELOFrequency>(kSlotFrequency);
                f.Add<ELO_LoopFilterP3C>(kSlotLoopFilter);
                f.Add<ELOCrystalOsc>(kSlotCrystal);
                f.Add<ELO_LockDetect>(kSlotLockDetect);
                f.Add<ELO_OutputMatching>(kSlotOutputMatching);
                SheetHost host;
                SchematicBindings bindings(f.context.get());
                auto* block = new QELSchematic(&f.doc);
                host.sheet.AddObject(block);
                bindings.SetBlockSchematic(block);

                DesignSpec spec{chip};
                spec.lockDetectKind = kind;
                spec.extraFlags = txOnly ? DS_TRANSMITTER_ONLY : 0;
                // 315 MHz channels with the VCO at twice that, which the chip's
                // VCO reaches only with its external inductor.
                std::unique_ptr<DesignSettings> settings = SettingsFor(spec);
                settings->firstChannelCentre = 314.95e6;
                settings->lastChannelCentre = 315.05e6;
                settings->lowerBandEdge = 314.9e6;
                settings->upperBandEdge = 315.1e6;
                settings->vcoDivider = 2;
                if (chip == "LXQ3683") settings = SettingsFor(spec);
                f.NewDesign(std::move(settings));
                // As the design document does after every pass.
                bindings.BindNewDrawings();

                // Every part came from the library, joined at all its terminals,
                // and its labels were bound (clearing the part's bit).
                EXPECT_EQ(block->GetPart(QELSchematic::kChip)->name, chip);
                EXPECT_EQ(block->GetPart(QELSchematic::kAntenna)->name,
                          txOnly ? "QELTxAntenna" : "QELTxRxAntenna");
                for (int i = 0; i < QELSchematic::kPartCount; ++i)
                    EXPECT_EQ(VisibleMarkers(*block->GetPart(i)), 0) << i;
                if (chip == "LXQ3683") {
                    EXPECT_EQ(f.log.Text().find("Error"), std::string::npos) << f.log.Text();
                    EXPECT_EQ(block->GetPartBits() & (kSchematicChipPart | kSchematicLoopFilterPart |
                                                      kSchematicCrystalPart | kSchematicAntennaPart),
                              0);
                    EXPECT_EQ(
                        LabelText(block->GetPart(QELSchematic::kLoopFilter), "R1"),
                        f.context->GetObject(kSlotLoopFilter)->FindDouble("R1")->NQStringSource::GetText());
                    EXPECT_NE(LabelText(block->GetPart(QELSchematic::kLoopFilter), "R1"), "");
                    EXPECT_NE(LabelText(block->GetPart(QELSchematic::kAntenna), "L31"), "");
                    if (kind == LOCK_DETECT_OPEN_DRAIN) {
                        EXPECT_EQ(block->GetPart(QELSchematic::kLockDetect)->name, "AnLockDetectOD");
                        EXPECT_NE(LabelText(block->GetPart(QELSchematic::kLockDetect), "R20"), "");
                    }
                } else {
                    EXPECT_NE(block->GetPart(QELSchematic::kChip)->LinkComponent("Lext", 1), nullptr);
                }
                const QImage image = host.Render();
                const RECT b = block->GetBounds();
                EXPECT_GE(b.left, 10);
                EXPECT_LE(b.bottom, -10);
                const QImage crop =
                    image.copy(host.map.ToDevice(RECT{b.left - 10, b.top - 10, b.right + 10, b.bottom + 10}));
                EXPECT_TRUE(HasDarkPixel(crop));
                // The lock-detect part is drawn only with a lock-detect kind.
                if (kind != LOCK_DETECT_NONE) {
                    const QImage detect =
                        image.copy(host.map.ToDevice(block->GetPart(QELSchematic::kLockDetect)->GetBounds()));
                    EXPECT_TRUE(HasDarkPixel(detect));
                }
                Save(crop, name);
                host.sheet.DeleteAllObjects();
                EXPECT_EQ(bindings.GetBlockSchematic(), nullptr);
            }
        }
}

TEST(SchematicShotsTest, LinkDiagramAndBudgetFollowTheParameters) {
    NQFontManager fonts;
    StagedLibraries staged;
    ASSERT_EQ(staged.symbols.openFailed, 0);
    LinkDesign d;
    d.f.Add<ELOWizData>(kSlotWizData);
    auto& frequency = d.f.Add<ELOFrequency>(kSlotFrequency);
    auto& link = d.f.Add<ELORadioLink>(kSlotRadioLink);
    SchematicBindings bindings(d.f.context.get());
    ConnectDesignInputs(*d.f.context, kSlotRadioLink);

    DocumentBook book(d.f.doc);
    SheetHost host;
    host.sheet.SetWorkbook(&book);
    NQDrawOptions options;
    options.sheet = &host.sheet;
    auto* view = new PlotSchematic(options, "RADIO_LINK.LinkSchematic");
    view->SetBounds(RECT{100, -100, 2500, -900});
    host.sheet.AddObject(view);
    bindings.AddView(view);
    auto* text = new PlotFormattedText(options, "RADIO_LINK.LinkCalc");
    text->SetTabStops({0, 400});
    text->SetBounds(RECT{100, -1000, 1300, -1800});
    host.sheet.AddObject(text);
    ASSERT_NE(text->GetResult(), nullptr);
    EXPECT_EQ(view->drawing.name, "Link01");

    d.f.NewDesign(DesignSpec{});
    frequency.m_frequency.SetValue(868e6, true);
    link.m_propModel.SelectId(kFreeSpace);
    link.m_range.SetValue(1000, true);
    d.f.RecalcAll();
    bindings.BindNewDrawings();
    NQSubSchematic* drawing = view->GetSubSchematic();
    const std::string before = LabelText(drawing, "Distance");
    EXPECT_EQ(before, link.m_range.NQStringSource::GetText());
    Save(host.Render().copy(host.map.ToDevice(RECT{100, -900, 2500, -100})), "link01_before");
    Save(host.Render().copy(host.map.ToDevice(RECT{100, -1800, 1300, -1000})), "linkcalc_tabs");

    // A new distance: the label shows it at once and repaints its box.
    host.repainted.clear();
    link.m_range.SetValue(2500, true);
    d.f.RecalcAll();
    const std::string after = LabelText(drawing, "Distance");
    EXPECT_NE(after, before);
    EXPECT_EQ(after, link.m_range.NQStringSource::GetText());
    EXPECT_FALSE(host.repainted.empty());
    Save(host.Render().copy(host.map.ToDevice(RECT{100, -900, 2500, -100})), "link01_after");

    // The budget's lines are cut at their tab: the value column starts 400
    // units right of the text's left edge.
    bool valueColumn = false;
    for (const FormattedTextPiece& p : text->LayoutText())
        if (p.at.x == 500) valueColumn = true;
    EXPECT_TRUE(valueColumn);
}
