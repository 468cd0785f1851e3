#pragma once
// Model-text libraries (.ldr): text files of named models, stored scrambled in
// the resource folder. A library keeps only an index of its models (name,
// first line, start and end offset); a model's text is read from the file
// again each time it is wanted.
//
//   .model <name>          a model begins ('.' in the first column; any case)
//   ...                    its body, in the model language
//   .endmodel              and ends, followed by a line end
//
// Lines outside models that begin neither with '.' nor '<' are ignored;
// <name> ... </name> blocks are skipped whole.

#include "core/containers.h"
#include "core/language/bad_syntax.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class IMessageBox;
class LibraryObject;

// The resource folder of the installation, ending in '/'.
std::string ResourceFolder();

// The whole unscrambled text of one library file.
class LibTextFile {
public:
    // The most a library file may hold.
    static constexpr std::uint32_t kMaxBytes = 100000;

    // Opens the resource folder's file of that name.
    explicit LibTextFile(const char* name);
    LibTextFile(const LibTextFile&) = delete;
    LibTextFile& operator=(const LibTextFile&) = delete;

    // Reads and unscrambles the file; 0 when it cannot be opened. A file
    // longer than kMaxBytes keeps its first kMaxBytes and says so (IsTooLong).
    int Load();

    bool IsOpen() const { return m_open; }
    bool IsTooLong() const { return m_tooLong; }
    const std::string& GetText() const { return m_text; }
    std::uint32_t GetLength() const { return static_cast<std::uint32_t>(m_text.size()); }
    const std::string& GetPath() const { return m_path; }

private:
    std::string m_text;
    std::string m_path;
    bool m_open = false;
    bool m_tooLong = false;
};

// Tokens of a library file.
inline constexpr int LIBTOK_NAME = 0;
inline constexpr int LIBTOK_END = 1;
inline constexpr int LIBTOK_CONTROL = 2;
inline constexpr int LIBTOK_CR = 3;
inline constexpr int LIBTOK_BLOCK = 4;

// The line tokenizer of library files. Errors throw BadSyntax whose message
// names the line ("Line %d: ..."). A line end is LF or CR LF alike.
class NQLibraryParser {
public:
    explicit NQLibraryParser(std::string_view text);
    virtual ~NQLibraryParser() = default;

    int NextToken();
    std::string GetName();
    void SkipLines();
    void SkipLinesAndBlocks();
    void SkipBlock();

    int GetToken() const { return m_token; }
    const std::string& GetText() const { return m_name; }
    long GetTokenStart() const { return static_cast<long>(m_tokenStart); }
    int GetLine() const { return m_line; }

    // Longest name or directive; a quoted name holds one character less.
    static constexpr std::size_t kMaxNameLength = 126;

private:
    [[noreturn]] void Fail(const std::string& message) const;
    int SkipRestOfLine();
    void ReadIdentifier();
    void ReadQuoted();
    void CheckLength(std::size_t limit) const;

    std::string_view m_input;
    std::size_t m_pos = 0;
    std::size_t m_tokenStart = 0;
    int m_token = LIBTOK_CR;
    std::string m_name;
    int m_line = 1;
    bool m_lineEnded = false;
};

// An indexed library of models of one template type.
class ELTemplateLibrary {
public:
    explicit ELTemplateLibrary(const char* typeName, IMessageBox* messages = nullptr);
    ELTemplateLibrary(const ELTemplateLibrary&) = delete;
    ELTemplateLibrary& operator=(const ELTemplateLibrary&) = delete;
    virtual ~ELTemplateLibrary();

    // Takes the file name and indexes the file, unless it is the open file
    // already. After a failure the file name is empty, so the same name tries again.
    void SetFile(const char* name);
    // Builds the index; 1 on success, 0 on any failure with the index empty.
    int Open();
    // Builds the index of a library's plain text, as Open does after reading
    // the file (the offsets count in that text). On a syntax error the index
    // is empty and report holds the message.
    bool IndexText(std::string_view text, std::string& report);

    // Position of the first model of exactly that name (case-sensitive), or -1.
    int FindModel(const char* name) const;
    // Copies model index's text, both directive lines included, NUL-terminated,
    // from the text indexed (the file is read once, when it is indexed). 0
    // when the index is out of range or size is too small.
    int ReadModelText(int index, char* buffer, unsigned size) const;
    // The same into a string; false where ReadModelText gives 0.
    bool GetModelText(int index, std::string& text) const;

    // Reads the named model into the model object (its problems are not
    // reported here); 0 when the library has no model of that name.
    virtual int LoadModel(LibraryObject* model, const char* name);
    // A new model object named by the type and bound to its template; the caller owns it.
    LibraryObject* NewObject() const;
    // The library's own model object (none without a type name): users take
    // its template to bind model objects of their own.
    LibraryObject* GetOwnModel() const { return m_ownModel.get(); }

    int GetModelCount() const { return m_modelCount; }
    const std::vector<std::string>& GetModelNames() const { return m_modelNames; }
    // Line of the model's start directive, from 1; 0 when out of range.
    int GetModelLine(int index) const;
    int GetStartOffset(int index) const;
    int GetEndOffset(int index) const;

    const std::string& GetTypeName() const { return m_typeName; }
    const std::string& GetFileName() const { return m_fileName; }
    const std::string& GetPath() const { return m_path; }
    int IsOpened() const { return m_opened; }
    void SetMessageBox(IMessageBox* messages) { m_messages = messages; }

    // Hook for indexing errors (path, message and detail); the base shows nothing.
    virtual void ReportError(const char* path, const char* text);
    // Hook giving the folder put before a name without '.'; the base gives "".
    virtual std::string GetFolder();

protected:
    std::string m_startKeyword = "model";
    std::string m_endKeyword = "endmodel";

private:
    void ClearIndex();
    void ShowMessage(const std::string& text);
    bool InRange(int index) const { return index >= 0 && index < m_modelCount; }

    std::string m_fileName;
    std::string m_path;
    int m_opened = 0;
    int m_modelCount = 0;
    std::vector<std::string> m_modelNames;
    Vector<int> m_startOffsets;
    Vector<int> m_endOffsets;
    Vector<int> m_startLines;
    std::string m_typeName;
    // The text the index counts in.
    std::string m_text;
    IMessageBox* m_messages = nullptr;
    std::unique_ptr<LibraryObject> m_ownModel;
};
