// Parameters found by the names a user types for them: every row of every
// object of a new design is found by "OBJECT.name" and by its caption, in any
// letter case and with blanks left out, or the name is refused naming every
// row it fits; a name the design has not is refused saying so.

#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "core/parameters/el_variable.h"
#include "design/design_figures.h"
#include "design/design_table.h"
#include "tests/common/design_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

std::string Shouted(const std::string& name) {
    std::string out;
    for (char c : name)
        if (c != ' ') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

TEST(DesignParameters, EveryRowIsFoundByItsNameOrCaptionOrTheNameIsRefusedNamingTheRows) {
    DesignFixture f;
    CreateDesignObjects(f.doc, *f.context);
    ConnectDesign(*f.context);
    f.NewDesign(DesignSpec{"LXQ3683"});
    int rows = 0;
    for (ELObject* object : f.context->GetObjects()) {
        if (!object) continue;
        const std::string type = object->GetName();
        for (const ELParameterRow& row : object->GetParameterRows()) {
            ELVariable* p = row.parameter;
            if (!p || !p->GetName() || !*p->GetName()) continue;
            ++rows;
            for (const std::string& name : {std::string(p->GetName()), p->GetCaption()}) {
                if (name.empty()) continue;
                for (const std::string& path : {type + "." + name, Shouted(type) + "." + Shouted(name)}) {
                    SCOPED_TRACE(path);
                    std::string why;
                    ELVariable* found = ResolveDesignParameter(*f.context, path, why);
                    if (found) {
                        EXPECT_EQ(found, p);
                        EXPECT_EQ(FindDesignParameter(*f.context, path), p);
                        continue;
                    }
                    // More than one row answers to the name: each is named.
                    EXPECT_EQ(why.rfind(path + " names more than one parameter: ", 0), 0u) << why;
                    EXPECT_NE(why.find(type + "." + p->GetName()), std::string::npos) << why;
                    EXPECT_EQ(FindDesignParameter(*f.context, path), nullptr);
                }
            }
        }
    }
    EXPECT_GT(rows, 100);

    // Two rows answering to one name: the name is refused naming both.
    ELObject* link = nullptr;
    for (ELObject* object : f.context->GetObjects())
        if (object && std::string(object->GetName()) == "RADIO_LINK") link = object;
    ASSERT_NE(link, nullptr);
    const auto& linkRows = link->GetParameterRows();
    ASSERT_GE(linkRows.size(), 2u);
    ELVariable& first = *linkRows[0].parameter;
    ELVariable& second = *linkRows[1].parameter;
    second.SetCaption(first.GetName());
    std::string twice;
    EXPECT_EQ(ResolveDesignParameter(*f.context, std::string("RADIO_LINK.") + first.GetName(), twice),
              nullptr);
    EXPECT_EQ(twice, std::string("RADIO_LINK.") + first.GetName() +
                         " names more than one parameter: RADIO_LINK." + first.GetName() +
                         (first.GetCaption().empty() || first.GetCaption() == first.GetName()
                              ? std::string()
                              : " (" + first.GetCaption() + ")") +
                         ", RADIO_LINK." + second.GetName() + " (" + first.GetName() + ")");

    std::string why;
    EXPECT_EQ(ResolveDesignParameter(*f.context, "RADIO_LINK.No Such Row", why), nullptr);
    EXPECT_EQ(why, "the design has no parameter RADIO_LINK.No Such Row");
    EXPECT_EQ(ResolveDesignParameter(*f.context, "NO_OBJECT.Frequency", why), nullptr);
    EXPECT_EQ(ResolveDesignParameter(*f.context, "Frequency", why), nullptr);
    EXPECT_EQ(why, "the design has no parameter Frequency");
}

} // namespace
