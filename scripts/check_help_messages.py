#!/usr/bin/env python3
"""Checks that the help speaks only of messages the program raises.

    check_help_messages.py [<source root>]

A message is raised when product code names its string-table id (MessageId{n}
or one of the IDS_ names of res/string_table.h), or writes it as a literal
text ("Internal Error 031"). The string table may hold texts that nothing
raises; the help must not describe them.

1. Every section of data/help/messages.html (an anchor context-n, n the
   message id + 0x30000) is a message that some code raises, and its heading
   is that message's text (the heading may stop early or run on where the
   text ends in a detail).
2. Every message that code raises has its section in messages.html.
3. Every "Warning n" or "Error n" that a topic names is a raised message of
   that number; where the topic goes on with ": words", the words are the
   message's own; a link to a message's section names that message.
4. Every text a topic marks as a message, <q class="msg">...</q>, is one the
   code writes: the marked words, outside the <var>...</var> parts that stand
   for what the program fills in (a file's name, a number), each stand in one
   text of the code (a string-table text or a literal, where a printf or
   QString place holder such as %s or %1 also ends a part).

Prints one line per fault ("file: ...") and exits 1 when it found any.
"""

import html
import os
import re
import sys

PRODUCT_FOLDERS = ("platform", "core", "chipdata", "synth", "linksim", "design", "views", "app")
SOURCE_SUFFIXES = (".h", ".cpp")
MESSAGE_HELP_BASE = 0x30000
# Contexts of messages.html that are no single message: the window's own
# lines and the messages without a number.
GENERAL_SECTIONS = {20001, MESSAGE_HELP_BASE}
NUMBERED = re.compile(r"\b(Warning|Error)\s+(\d+)\b", re.IGNORECASE)
MARKED = re.compile(r'<q\s+class="msg"\s*>(.*?)</q>', re.DOTALL)
VARIABLE = re.compile(r"<var>.*?</var>", re.DOTALL)
# A place holder of a printf format or of QString::arg.
PLACE_HOLDER = re.compile(r"%[-+#0]*\d*(?:\.\d+)?(?:hh|h|ll|l|z)?[sdifgGeExXuc]|%\d+")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def c_string(literals):
    """The text of adjacent C string literals."""
    parts = re.findall(r'"((?:[^"\\]|\\.)*)"', literals)
    text = "".join(parts)
    return text.replace("\\n", "\n").replace('\\"', '"').replace("\\\\", "\\")


def string_table(root):
    source = read(os.path.join(root, "res", "string_table.cpp"))
    table = {}
    for m in re.finditer(r'\{\s*(\d+)\s*,\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\}', source):
        table[int(m.group(1))] = c_string(m.group(2))
    names = {}
    header = read(os.path.join(root, "res", "string_table.h"))
    for m in re.finditer(r"\b(IDS_\w+)\s*=\s*(\d+)", header):
        names[m.group(1)] = int(m.group(2))
    return table, names


def product_sources(root):
    for folder in PRODUCT_FOLDERS:
        for base, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(base, name)


def raised_messages(root, table, names):
    """The string-table ids some code raises, the numbered texts code writes
    itself, and every text of a literal (adjacent literals joined)."""
    ids = set()
    literals = set()
    texts = set()
    for path in product_sources(root):
        text = read(path)
        # The help's own list of what may be asked for names ids, it raises none.
        if os.path.basename(path).startswith("help_"):
            continue
        for m in re.finditer(r"MessageId\s*\{\s*(\d+)\s*\}", text):
            ids.add(int(m.group(1)))
        for m in re.finditer(r"\b(IDS_\w+)\b", text):
            if m.group(1) in names:
                ids.add(names[m.group(1)])
        for m in re.finditer(r'"((?:[^"\\]|\\.)*)"', text):
            if NUMBERED.search(m.group(1)):
                literals.add(m.group(1))
        for m in re.finditer(r'(?:"(?:[^"\\\n]|\\.)*"\s*)+', text):
            texts.add(c_string(m.group(0)))
    return {i: table[i] for i in ids if i in table}, literals, texts


def words(text):
    return " ".join(text.split())


def code_parts(texts):
    """The parts of the code's texts between their place holders."""
    parts = []
    for text in texts:
        for part in PLACE_HOLDER.split(text.replace("%%", "\0")):
            part = words(part.replace("\0", "%"))
            if part:
                parts.append(part)
    return parts


def marked_faults(name, page, parts):
    """The texts the topic marks as messages that no code writes."""
    faults = []
    for m in MARKED.finditer(page):
        pieces = VARIABLE.split(m.group(1))
        shown = words(html.unescape(re.sub(r"<[^>]*>", "", VARIABLE.sub("...", m.group(1)))))
        for piece in pieces:
            # Signs beside a part filled in are often the code's joints.
            piece = words(html.unescape(re.sub(r"<[^>]*>", "", piece))).strip(" :;,.")
            if not re.search(r"\w", piece):
                continue
            if not any(piece in part for part in parts):
                faults.append("%s: the message \"%s\" is no text the program writes (\"%s\" is in none)"
                              % (name, shown, piece))
                break
    return faults


def normal(text):
    text = html.unescape(text).replace("\u2013", "-").replace("\u2014", "-")
    return " ".join(text.split()).strip(" -:.").lower()


def agrees(shown, message):
    """A text the help shows agrees with a message text when either begins the
    other; a "%s" of the message (a file's path) stands for any words."""
    a = normal(shown)
    parts = [part.strip() for part in normal(message).split("%s")]
    if not a:
        return False
    for i, part in enumerate(parts):
        if i == 0:
            if not a.startswith(part):
                return part.startswith(a)
            a = a[len(part):].strip()
            continue
        if not a:
            return True
        at = a.find(part)
        if at >= 0:
            a = a[at + len(part):].strip()
            continue
        # The help stops inside this part of the text.
        return any(a.endswith(part[:k]) for k in range(len(part), 0, -1))
    return True


def numbered(texts, kind, number):
    prefix = re.compile(r"(^|\s)" + kind + r"\s+0*" + str(number) + r"\b", re.IGNORECASE)
    return [t for t in texts if prefix.search(t)]


def check(root):
    faults = []
    table, names = string_table(root)
    raised, literals, written = raised_messages(root, table, names)
    texts = list(raised.values()) + sorted(literals)
    parts = code_parts(list(raised.values()) + sorted(written))
    help_dir = os.path.join(root, "data", "help")
    messages = read(os.path.join(help_dir, "messages.html"))

    # 1 and 2: the sections of messages.html and the raised messages.
    sections = {}
    for m in re.finditer(r'<h(\d)><a name="context-(\d+)"></a>(.*?)</h\1>', messages, re.DOTALL):
        context = int(m.group(2))
        if context in GENERAL_SECTIONS:
            continue
        heading = re.sub(r"<[^>]*>", "", m.group(3))
        sections[context - MESSAGE_HELP_BASE] = heading
    for message_id, heading in sorted(sections.items()):
        if message_id not in raised:
            faults.append("messages.html: the section \"%s\" (message %d) is of a message no code raises"
                          % (normal(heading), message_id))
        elif not agrees(heading, raised[message_id]):
            faults.append("messages.html: the section \"%s\" is headed otherwise than message %d \"%s\""
                          % (normal(heading), message_id, normal(raised[message_id])))
    for message_id, text in sorted(raised.items()):
        if message_id not in sections:
            faults.append("messages.html: no section for message %d \"%s\", which code raises"
                          % (message_id, normal(text)))

    # 3: every topic's numbered messages.
    for name in sorted(os.listdir(help_dir)):
        if not name.endswith(".html"):
            continue
        page = read(os.path.join(help_dir, name))
        faults.extend(marked_faults(name, page, parts))
        # Links to a message's section name that message.
        for m in re.finditer(r'<a href="messages\.html#context-(\d+)">(.*?)</a>', page, re.DOTALL):
            label = re.sub(r"<[^>]*>", "", m.group(2))
            message_id = int(m.group(1)) - MESSAGE_HELP_BASE
            target = raised.get(message_id)
            if target is None:
                if int(m.group(1)) not in GENERAL_SECTIONS:
                    faults.append("%s: \"%s\" links to message %d, which no code raises"
                                  % (name, normal(label), message_id))
                continue
            shown = NUMBERED.search(label)
            if shown and not numbered([target], shown.group(1), int(shown.group(2))):
                faults.append("%s: \"%s\" links to message %d \"%s\""
                              % (name, normal(label), message_id, normal(target)))
        # Text between tags: a tag ends what a message's words can be.
        for chunk in re.split(r"<[^>]*>", page):
            chunk = html.unescape(chunk)
            for m in NUMBERED.finditer(chunk):
                kind, number = m.group(1), int(m.group(2))
                candidates = numbered(texts, kind, number)
                what = "%s %d" % (kind, number)
                if not candidates:
                    faults.append("%s: \"%s\" is no message the program raises" % (name, what))
                    continue
                rest = re.match(r":\s*([^,.;\"(\n]*)", chunk[m.end():])
                if rest and normal(rest.group(1)):
                    shown = chunk[m.start():m.end()] + ": " + rest.group(1)
                    if not any(agrees(shown, c) for c in candidates):
                        faults.append("%s: \"%s\" is not the text of %s (\"%s\")"
                                      % (name, normal(shown), what, normal(candidates[0])))
    return faults


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = check(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
