/*
 * Tests ExpressionParser, the interpreter that reads model text from an input stream into a table
 * of symbols. The symbols are numbers, strings, vectors with optional defaults, dimensioned arrays
 * and raw text blocks. Program binds a stream to its parser, and RunText runs such a pair to the
 * end. The table drives every error message through BadSyntax and checks its message, detail and
 * position. Other tests cover the lexer's limits and accessors, engineering prefixes, the line
 * rules, directives, replacing symbols, seeded definitions with used marks, every prefix of a
 * library model, and the nesting limit.
 */
#include "core/language/expression_parser.h"
#include "core/parameters/library_model.h"

#include "tests/common/comma_locale.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One model text run to its end; the stream outlives the interpreter.
struct Program {
    // Members are built in declaration order, so stream exists before parser is constructed on it
    // and is destroyed after it.
    explicit Program(const std::string& text) : stream(text), parser(stream) {}
    // A missing symbol records a failure through EXPECT_NE and returns -999 instead of
    // dereferencing null.
    double Number(const char* name) {
        const Symbol* s = parser.FindSymbol(name);
        EXPECT_NE(s, nullptr) << name;
        return s ? s->value : -999.0;
    }
    // Returns 0 for a missing symbol, so a kind comparison fails without a crash.
    int Kind(const char* name) {
        const Symbol* s = parser.FindSymbol(name);
        return s ? s->GetKind() : 0;
    }
    std::istringstream stream;
    ExpressionParser parser;
};

// The Program stays on the heap and never moves after its parser has been built on its own stream;
// exceptions from Run reach the calling test.
std::unique_ptr<Program> RunText(const std::string& text) {
    auto p = std::make_unique<Program>(text);
    p->parser.Run();
    return p;
}

// message is compared exactly, leading and trailing spaces included; detail holds the offending
// name, or is empty when the message has none.
struct ErrorCase {
    const char* text;
    const char* message;
    const char* detail;
};

// Every message of the interpreter, each from a text that reaches it.
const ErrorCase kErrors[] = {
    {"x = 5 $", "Syntax error - bad token", ""},
    {"x = <5>", " Block name expected", ""},
    {"<b x", " Missing '>' after Block name", ""},
    {"<b>text</b x", " Missing '>' after Block name", ""},
    {"<b>text</5>", " Block name expected after '</'", ""},
    {"<b>text</c>", " Missing end of block for <b> ", ""},
    {"x = 1/0", "Divide by zero", ""},
    {"x = 1/(2-2)", "Divide by zero", ""},
    {"x = 0^2", "power of negative or zero", ""},
    {"x = (-2)^2", "power of negative or zero", ""},
    {"x = y", "Undefined Symbol - ", "y"},
    {"x = 1\nx + q", "Undefined Symbol - ", "q"},
    {"x = 2pi", "Undefined Symbol - ", "i"},
    {"x = sin(1)", "Undefined Function - ", "sin"},
    {"a.len = 3", "Undefined property of - ", "a"},
    {"x = a.dim", "Undefined property of - ", "a"},
    {"a = 1\nx = a.dim", "Undefined property of - ", "a"},
    {"a.dim = 4.0", "bad .dim for ", "a"},
    {"a.dim = 101", "bad .dim for ", "a"},
    {"a.dim = 00000000000101", "bad .dim for ", "a"},
    {"a.dim = 99999999999", "bad .dim for ", "a"},
    {"a.dim = -1", "bad .dim for ", "a"},
    {"a.dim = n", "bad .dim for ", "a"},
    {"a.dim = 3\na[1.0] = 2", "Bad index for - ", "a"},
    {"a.dim = 3\na[i] = 2", "Bad index for - ", "a"},
    {"b[0] = 1", "Dimension array before using subscripts - ", "b"},
    {"b = 1\nb[0] = 1", "Dimension array before using subscripts - ", "b"},
    {"a.dim = 3\na[1 = 2", "missing ']' for - ", "a"},
    {"a.dim = 3\nx = a[1]", "Undefined array element of - ", "a"},
    {"a.dim = 3\nx = a[3]", "Undefined array element of - ", "a"},
    {"x = (1 + 2", " ) expected", ""},
    {"x = * 2", "Bad syntax - primary expected", ""},
    {")", "Bad syntax - primary expected", ""},
    {"x = ]", "Bad syntax - primary expected", ""},
    {"v = 1\nv = {1}", "Vector Name already used: ", "v"},
    {"v = {1}\nv = {2}", "Vector Name already used: ", "v"},
    {"a.dim = 2\na[0] = 1\na[0] = {1}", "Vector Name already used: ", "a"},
    {"s = {\"a\", 1}", "all elements must be strings ", ""},
    {"s = {\"a\"; 1}", "default element must be string ", ""},
    {"s = {\"a\"; \"b\" \"c\"}", "Missing '}' after default value ", ""},
    {"v = {1; 2 3}", "Missing '}' after default value ", ""},
    {"s = {\"a\", \"b\"", "Missing '}' ", ""},
    {"v = {1, 2", "Missing '}' ", ""},
    {"v = {1,", "Missing '}' ", ""},
    {"v = {1 2}", "Missing ',' ", ""},
    {"s = {\"a\" \"b\"}", "Missing ',' ", ""},
};

// Each text runs in a fresh parser and must end in BadSyntax. In "x = 2pi" the detail "i" shows
// the p was read with the number. Dimensions of 101, 4.0, -1 or a name are refused, while 50 and 0
// pass elsewhere. Reading a[3] on a three-element array, or an element never set, gives "Undefined
// array element".
TEST(ExpressionParser, EveryMessageFromItsText) {
    for (const ErrorCase& c : kErrors) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        ExpressionParser parser(in);
        try {
            parser.Run();
            ADD_FAILURE() << "no error";
        } catch (const BadSyntax& e) {
            EXPECT_EQ(e.message, c.message);
            EXPECT_EQ(e.detail, c.detail);
            EXPECT_EQ(e.reserved, 0);
        }
    }
}

// The parser is built inside the try because construction already reads the first token, as
// GetToken right after construction shows, so a lexer error can come from the constructor.
TEST(ExpressionParser, LexerLimitsAndAccessorMessages) {
    auto expectThrow = [](const std::string& text, const char* message) {
        std::istringstream in(text);
        try {
            ExpressionParser parser(in);
            parser.Run();
            ADD_FAILURE() << "no error for " << text.substr(0, 20);
        } catch (const BadSyntax& e) {
            EXPECT_EQ(e.message, message);
        }
    };
    // 511 characters overflow a name, a directive name or a digit string; 510 are still accepted,
    // as checked just below.
    expectThrow("x = " + std::string(511, 'n'), "Syntax error - Name too long");
    expectThrow("." + std::string(511, 'd'), "Syntax error - Name too long");
    expectThrow("x = " + std::string(511, '7'), "Syntax error - Number has too many digits");
    // At the limits themselves, names and numbers are taken.
    auto p = RunText(std::string(510, 'n') + " = " + std::string(510, '0'));
    EXPECT_EQ(p->Number(std::string(510, 'n').c_str()), 0.0);

    // The constructor reads 5, so GetName throws and leaves the token at 5. NextToken then moves
    // to the string. GetString returns "t" and advances, so the second call meets the end and
    // throws.
    std::istringstream in("5 \"t\"");
    ExpressionParser parser(in);
    try {
        parser.GetName();
        ADD_FAILURE();
    } catch (const BadSyntax& e) {
        EXPECT_EQ(e.message, "identifier expected");
    }
    parser.NextToken(false);
    EXPECT_EQ(parser.GetString(), "t");
    try {
        parser.GetString();
        ADD_FAILURE();
    } catch (const BadSyntax& e) {
        EXPECT_EQ(e.message, "string expected");
    }
}

// The position is the zero-based offset of the bad token: in "x = 1\ny = $" the '$' is character
// 10. x, assigned by the first statement, stays in the table.
TEST(ExpressionParser, ErrorPositionIsTheTokenStartAndEarlierSymbolsStay) {
    std::istringstream in("x = 1\ny = $");
    ExpressionParser parser(in);
    try {
        parser.Run();
        ADD_FAILURE();
    } catch (const BadSyntax& e) {
        EXPECT_EQ(e.position, 10);
    }
    ASSERT_NE(parser.FindSymbol("x"), nullptr);
    EXPECT_EQ(parser.FindSymbol("y"), nullptr);
}

// M, m, n and k after a number scale it. Uppercase K does not, so "t = 1K" gives t = 1 followed by
// the statement K, valid because K = 3 came first. 99999999999 is read exactly although it does
// not fit 32 bits.
TEST(ExpressionParser, EngineeringPrefixesBindToTheNumber) {
    auto p = RunText("x = 1M\ny = 1m\nz = 2.2n\nw = 1.5e3k\nq = .5k\nr = 10\ns = 10.0\nK = 3\nt = 1K\n"
                     "big = 99999999999\ne = 2e-3");
    EXPECT_EQ(p->Number("x"), 1e6);
    EXPECT_DOUBLE_EQ(p->Number("y"), 1e-3);
    EXPECT_DOUBLE_EQ(p->Number("z"), 2.2e-9);
    EXPECT_DOUBLE_EQ(p->Number("w"), 1.5e6);
    EXPECT_DOUBLE_EQ(p->Number("q"), 500);
    EXPECT_EQ(p->Number("t"), 1); // 1K: the integer 1, then the name K
    EXPECT_EQ(p->Number("big"), 99999999999.0);
    EXPECT_DOUBLE_EQ(p->Number("e"), 2e-3);

    // The token kind depends on spelling: "10" is TOK_INTEGER, while "10.0" and "2k" are
    // TOK_NUMBER, and 2k has the real value 2000.
    std::istringstream in("10 10.0 2k");
    ExpressionParser tokens(in);
    EXPECT_EQ(tokens.GetToken(), TOK_INTEGER);
    EXPECT_EQ(tokens.GetIntegerValue(), 10);
    EXPECT_EQ(tokens.NextToken(false), TOK_NUMBER);
    EXPECT_EQ(tokens.NextToken(false), TOK_NUMBER);
    EXPECT_EQ(tokens.GetRealValue(), 2000);
    EXPECT_EQ(tokens.NextToken(false), TOK_END);
}

// Under a comma-decimal locale a '.' must still be the decimal point; the test is skipped when
// that locale cannot be set.
TEST(ExpressionParser, NumbersReadTheSameUnderCommaDecimalLocale) {
    CommaLocale locale;
    if (!locale.ok()) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    auto p = RunText("f = 433.92M\ng = 1.5e-3\nh = .25k");
    EXPECT_DOUBLE_EQ(p->Number("f"), 433.92e6);
    EXPECT_DOUBLE_EQ(p->Number("g"), 1.5e-3);
    EXPECT_DOUBLE_EQ(p->Number("h"), 250);
}

// Traces: a = 1 + 6 - 2 = 5; '^' groups from the left, so b = (2^3)^2 = 64, not 2^9; l = 2 * 6 / 4
// = 3. A leading '+' only marks a continued line. So g is 1 followed by the separate statement 2,
// and h is 1 + 2 = 3.
TEST(ExpressionParser, ArithmeticStatementsAndLines) {
    auto p = RunText("a = 1 + 2 * 3 - 4 / 2\nb = 2^3^2\nc = -2 * -3\nd = (1 + 2) * 3\n"
                     "e = 1 f = 2\n"  // two statements on one line
                     "g = 1\n+2\n"    // a '+' line continues: the statements 1 and 2
                     "h = 1 +\n+ 2\n" // ... so this is 1 + 2
                     "; i = 5\n"      // comment line
                     "j = 1; k = 2 // note\n"
                     "l = 2 * (3 + (4 - 1)) / 4\n"
                     "m =");
    EXPECT_EQ(p->Number("a"), 5);
    EXPECT_EQ(p->Number("b"), 64);
    EXPECT_EQ(p->Number("c"), 6);
    EXPECT_EQ(p->Number("d"), 9);
    EXPECT_EQ(p->Number("e"), 1);
    EXPECT_EQ(p->Number("f"), 2);
    EXPECT_EQ(p->Number("g"), 1);
    EXPECT_EQ(p->Number("h"), 3);
    EXPECT_EQ(p->parser.FindSymbol("i"), nullptr);
    EXPECT_EQ(p->Number("j"), 1);
    EXPECT_EQ(p->Number("k"), 2);
    EXPECT_EQ(p->Number("l"), 3);
    EXPECT_EQ(p->Number("m"), 1); // a primary at the end of input is 1
}

// CR before LF changes nothing: the comment line is skipped and the continuation still gives y = 1
// + 2.
TEST(ExpressionParser, CrlfLinesReadLikeLf) {
    auto p = RunText("x = 1\r\n; c\r\ny = x +\r\n+ 2\r\n");
    EXPECT_EQ(p->Number("x"), 1);
    EXPECT_EQ(p->Number("y"), 3);
}

// Run stops at .endmodel and leaves that directive as the current token, its text without the dot,
// so y after it is never assigned.
TEST(ExpressionParser, DirectivesBoundTheProgram) {
    auto p = RunText(".model\nx = 1\n.endmodel\ny = 2");
    EXPECT_EQ(p->Number("x"), 1);
    EXPECT_EQ(p->parser.FindSymbol("y"), nullptr);
    EXPECT_EQ(p->parser.GetToken(), TOK_DIRECTIVE);
    EXPECT_EQ(p->parser.GetText(), "endmodel");

    // The reading of a library model: directive, name, then the program.
    std::istringstream in("\n.MODEL \"Short Range\"\n\nf = 433.92M\n.endmodel\n");
    // A caller reading a library model skips blank lines itself; ".MODEL" in capitals is still a
    // directive, and its quoted name is read with GetString before Run.
    ExpressionParser parser(in);
    while (parser.GetToken() == TOK_NEWLINE)
        parser.NextToken(false);
    EXPECT_EQ(parser.GetToken(), TOK_DIRECTIVE);
    parser.NextToken(false);
    EXPECT_EQ(parser.GetString(), "Short Range");
    parser.Run();
    EXPECT_DOUBLE_EQ(parser.FindSymbol("f")->value, 433.92e6);
}

// After ';' comes the default: d has two elements and keeps 7 in its value field. A vector without
// a default has value 0. Inside n the element "w = {5, 6}" contributes that 0 while w gets its own
// two numbers. A string vector yields no numbers, and one without a default has an empty default
// text.
TEST(ExpressionParser, VectorsTextsAndReplacement) {
    auto p = RunText("v = {1, 2,\n 3}\nd = {1, 2; 7}\ne = {}\n"
                     "s = {\"a\",\n \"b\"; \"c\"}\nt = {\"x\"}\n"
                     "u = \"text\nover lines\"\n"
                     "n = {1, w = {5, 6}, 3}\n"
                     "r = {1,2}\nr = 5\n"
                     "q = {1,2}\nq = \"now text\"\n");
    Vector<double> numbers;
    ASSERT_EQ(p->Kind("v"), SYMK_VECTOR);
    EXPECT_EQ(p->parser.FindSymbol("v")->GetVector(numbers), 3);
    EXPECT_EQ(numbers[2], 3);
    EXPECT_EQ(p->Number("v"), 0);
    auto* d = static_cast<VectorSymbol*>(p->parser.FindSymbol("d"));
    EXPECT_TRUE(d->hasDefault);
    EXPECT_EQ(d->value, 7);
    EXPECT_EQ(d->count, 2);
    EXPECT_FALSE(static_cast<VectorSymbol*>(p->parser.FindSymbol("v"))->hasDefault);
    EXPECT_EQ(p->Kind("e"), SYMK_VECTOR);
    EXPECT_EQ(p->parser.FindSymbol("e")->GetVector(numbers), 0);

    ASSERT_EQ(p->Kind("s"), SYMK_STRING_VECTOR);
    auto* s = static_cast<VectorOfStringsSymbol*>(p->parser.FindSymbol("s"));
    Vector<std::string> texts;
    ASSERT_EQ(s->GetStrings(texts), 2);
    EXPECT_EQ(texts[0], "a");
    EXPECT_EQ(texts[1], "b");
    EXPECT_EQ(s->defaultText, "c");
    EXPECT_EQ(s->GetVector(numbers), 0);
    EXPECT_EQ(static_cast<VectorOfStringsSymbol*>(p->parser.FindSymbol("t"))->defaultText, "");
    ASSERT_EQ(p->Kind("u"), SYMK_STRING);
    EXPECT_EQ(static_cast<StringSymbol*>(p->parser.FindSymbol("u"))->text, "text\nover lines");

    // A list assigned inside a list's element keeps its own numbers.
    ASSERT_EQ(p->parser.FindSymbol("n")->GetVector(numbers), 3);
    EXPECT_EQ(numbers[0], 1);
    EXPECT_EQ(numbers[1], 0);
    EXPECT_EQ(numbers[2], 3);
    ASSERT_EQ(p->parser.FindSymbol("w")->GetVector(numbers), 2);
    EXPECT_EQ(numbers[1], 6);

    // A number changes only the value field; a text replaces the symbol.
    EXPECT_EQ(p->Kind("r"), SYMK_VECTOR);
    EXPECT_EQ(p->Number("r"), 5);
    EXPECT_EQ(p->parser.FindSymbol("r")->GetVector(numbers), 2);
    EXPECT_EQ(p->Kind("q"), SYMK_STRING);
}

// 300 elements over 300 lines, so the parser must grow past any fixed stack of pending numbers;
// each element equals its index.
TEST(ExpressionParser, LongListsGrowTheNumberStack) {
    std::string text = "v = {";
    for (int i = 0; i < 300; ++i)
        text += std::to_string(i) + (i < 299 ? ",\n" : "}");
    auto p = RunText(text);
    Vector<double> numbers;
    ASSERT_EQ(p->parser.FindSymbol("v")->GetVector(numbers), 300);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(numbers[i], i);
}

// x = a[0] + a.dim = 5 + 3 = 8, taken before a[0] became 6. Storing to a[7] outside the array is
// skipped, yet y still gets 4. A second .dim on an existing array changes nothing. A block keeps
// its raw text, CRLF and the stray "</other>" included. A repeated <notes> block and a block named
// like the number k are dropped.
TEST(ExpressionParser, ArraysAndBlocks) {
    auto p = RunText("a.dim = 3\na[0] = 5\na[1] = \"t\"\na[2] = {1, 2}\nx = a[0] + a.dim\n"
                     "y = a[7] = 4\n" // outside: nothing stored, the value is still assigned
                     "a.dim = 50\n"   // exists: no effect
                     "a[0] = 6\n"
                     "z.dim = 0\n"
                     "<notes>line 1\r\n</other> still notes\n</notes>\n"
                     "<notes>dropped</notes>\n"
                     "k = 1\n<k>x</k>\n");
    auto* a = static_cast<ArraySymbol*>(p->parser.FindSymbol("a"));
    ASSERT_EQ(a->GetKind(), SYMK_ARRAY);
    EXPECT_EQ(a->dimension, 3);
    EXPECT_EQ(a->elements[0]->value, 6);
    EXPECT_EQ(a->elements[1]->GetKind(), SYMK_STRING);
    EXPECT_EQ(a->elements[2]->GetKind(), SYMK_VECTOR);
    EXPECT_EQ(p->Number("x"), 8);
    EXPECT_EQ(p->Number("y"), 4);
    EXPECT_EQ(static_cast<ArraySymbol*>(p->parser.FindSymbol("z"))->dimension, 0);
    auto* notes = static_cast<BlockSymbol*>(p->parser.FindSymbol("notes"));
    ASSERT_EQ(notes->GetKind(), SYMK_BLOCK);
    EXPECT_EQ(notes->text, "line 1\r\n</other> still notes\n");
    EXPECT_EQ(notes->GetSize(), static_cast<int>(notes->text.size()));
    EXPECT_EQ(p->Kind("k"), SYMK_NUMBER);

    // An integer is its digits' value however many leading zeros it has.
    auto zeros = RunText("b.dim = 0000000000004\nb[00000000003] = 7\nx = b[3]\n");
    EXPECT_EQ(static_cast<ArraySymbol*>(zeros->parser.FindSymbol("b"))->dimension, 4);
    EXPECT_EQ(zeros->Number("x"), 7);

    // The right-hand side replaces the array it is being stored into.
    auto q = RunText("a.dim = 2\na[0] = a = \"x\"\n");
    EXPECT_EQ(q->Kind("a"), SYMK_STRING);
}

// DefineNumber and DefineString return 1 when they add the name and 0 when it exists already,
// whatever its kind. The text's "F = 2" then only changes F's value.
TEST(ExpressionParser, SeedsUsedMarksAndDefinitionOrder) {
    std::istringstream in("zeta = 1\nF = 2\nalpha = zeta + 1\nS = \"b\"\nbeta = 3");
    ExpressionParser parser(in);
    EXPECT_EQ(parser.DefineNumber("F", 1.0), 1);
    EXPECT_EQ(parser.DefineNumber("F", 9.0), 0);
    EXPECT_EQ(parser.DefineString("S", "a"), 1);
    EXPECT_EQ(parser.DefineString("F", "a"), 0);
    parser.Run();
    EXPECT_EQ(parser.FindSymbol("F")->value, 2); // assigning a number keeps a seed's kind

    std::vector<std::string> unused;
    // zeta is listed although alpha reads it, so evaluation alone does not mark a symbol here; the
    // marks below are set by hand, and ClearUsed brings all four back.
    ASSERT_TRUE(parser.GetUnusedSymbols(unused));
    // S was replaced by the text's own definition, so it is listed at its new place.
    EXPECT_EQ(unused, (std::vector<std::string>{"zeta", "alpha", "S", "beta"}));
    parser.FindSymbol("zeta")->flags |= SYM_USED;
    parser.FindSymbol("alpha")->flags |= SYM_USED;
    parser.GetUnusedSymbols(unused);
    EXPECT_EQ(unused, (std::vector<std::string>{"S", "beta"}));
    parser.ClearUsed();
    parser.GetUnusedSymbols(unused);
    EXPECT_EQ(unused.size(), 4u);

    // Empty input: Run returns 0, and GetUnusedSymbols returns false and empties the vector that
    // still held two names.
    std::istringstream none("");
    ExpressionParser empty(none);
    EXPECT_EQ(empty.Run(), 0);
    EXPECT_FALSE(empty.GetUnusedSymbols(unused));
    EXPECT_TRUE(unused.empty());
}

// Model text comes from a library file: every prefix of a model either runs
// or stops with a syntax error, and none reads outside its bytes.
TEST(ExpressionParser, EveryPrefixOfAModelRunsOrIsASyntaxError) {
    // Each prefix, from empty to whole, must either run or throw BadSyntax at a position inside
    // its own n bytes. The whole model gives a[1] = 433.92e6 * 1^2 / 1e3 and y = 433.92e3 + 2, and
    // ends on .endmodel.
    const std::string model = ".model \"Full\"\n"
                              "; comment line\n"
                              "f = 433.92M // note\n"
                              "v = {1, 2,\n 3; 4}\n"
                              "s = {\"a\", \"b\"; \"c\"}\n"
                              "t = \"text\"\n"
                              "a.dim = 2\na[1] = f * (2 - 1) ^ 2 / 1k\n"
                              "y = a[1] +\n+ a.dim\n"
                              "<notes>raw\r\n</other></notes>\n"
                              ".endmodel\n";
    int completed = 0;
    for (std::size_t n = 0; n <= model.size(); ++n) {
        std::istringstream in(model.substr(0, n));
        try {
            ExpressionParser parser(in);
            std::string name;
            RunModelText(parser, name);
            ++completed;
        } catch (const BadSyntax& e) {
            EXPECT_GE(e.position, 0) << n;
            EXPECT_LE(e.position, static_cast<long>(n)) << n;
        }
    }
    EXPECT_GT(completed, 0);
    std::istringstream in(model);
    ExpressionParser whole(in);
    std::string name;
    RunModelText(whole, name);
    EXPECT_DOUBLE_EQ(whole.FindSymbol("y")->value, 433.92e3 + 2);
    EXPECT_EQ(whole.GetToken(), TOK_DIRECTIVE);
}

// Deep nesting stops with a message instead of exhausting the stack.
TEST(ExpressionParser, NestingDepthIsLimited) {
    // The assignment and the innermost number count as levels besides the parentheses.
    const int limit = ExpressionParser::kMaxNesting;
    auto nested = [](int parens) {
        return "x = " + std::string(parens, '(') + "1" + std::string(parens, ')');
    };
    EXPECT_EQ(RunText(nested(limit - 2))->Number("x"), 1);
    const std::string tooDeep[] = {nested(limit - 1), "x = " + std::string(100000, '-') + "1",
                                   "x = " + std::string(100000, '('), [] {
                                       std::string s;
                                       for (int i = 0; i < 50000; ++i)
                                           s += "a=";
                                       return s + "1";
                                   }()};
    for (const std::string& text : tooDeep) {
        std::istringstream in(text);
        ExpressionParser parser(in);
        try {
            parser.Run();
            ADD_FAILURE() << text.substr(0, 20);
        } catch (const BadSyntax& e) {
            EXPECT_EQ(e.message, "Syntax error - nesting too deep");
        }
    }
}

} // namespace
