#!/usr/bin/env python3
"""Counts the public data members of a class in a C++ header.

Prints one line per public data member ("file:line: Class::name") and the count; exits
1 when the count is not the expected one (0 unless --expect says otherwise), so that a
class whose state must sit behind its functions stays that way.

    check-public-members.py --header FILE --class NAME [--expect N]
                            [--expect-names NAME,NAME,...]

A data member is a non-static member variable, a static one that is not const or
constexpr (it can be written from outside), a callback held in a std::function or a
function pointer, a reference or an array; every declarator of a declaration counts
("int a, b;" is two). Not counted: functions (declared, defined in the class, deleted,
defaulted, operators, constructors), static const and constexpr constants, nested
types and what they declare inside, aliases, friends, static_assert and macro lines
such as JUCE_DECLARE_NON_COPYABLE (X). Access follows the specifiers, starting
private in a class and public in a struct. Declarations may span lines and carry
default member initialisers ("= x", "{ x }"). --expect-names passes only when the
public data members are exactly these names, which proves that the count is not
right by accident (the planted fixture's test uses it).
"""

import argparse
import re
import sys

TOKEN = re.compile(r"""
    (?P<ws>\s+)
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<number>\.?\d[\w.']*)
  | (?P<scope>::)
  | (?P<arrow>->)
  | (?P<punct>.)
""", re.VERBOSE | re.DOTALL)

ACCESS = {"public", "protected", "private"}
TYPE_KEYS = {"class", "struct", "union", "enum"}
NOT_A_NAME = {"decltype", "alignas", "noexcept", "sizeof", "alignof", "__attribute__", "__declspec",
              "throw", "requires", "typeof", "__typeof__", "operator"}


def strip_source(text):
    """The text without comments, string and character literals or preprocessor lines;
    line breaks are kept so that line numbers stay right."""
    out, i, n = [], 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append("\n")
                    i += 2
                    continue
                i += 1
            continue
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        if c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")
                                                      or text[max(0, i - 2):i] == "u8" or text[i - 1] in "uUL"):
            open_end = text.find("(", i + 2)
            delimiter = text[i + 2:open_end]
            close = text.find(")" + delimiter + '"', open_end)
            close = n if close < 0 else close + len(delimiter) + 2
            out.append('""' + "\n" * text.count("\n", i, close))
            i = close
            continue
        if c == "'" and i > 0 and text[i - 1].isalnum():
            out.append(c)   # a digit separator (1'000), not a character literal
            i += 1
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            at_line_start = False
            continue
        out.append(c)
        if c == "\n":
            at_line_start = True
        elif not c.isspace():
            at_line_start = False
        i += 1
    return "".join(out)


def tokenise(text):
    """The text's tokens as (kind, value, line)."""
    tokens, line = [], 1
    for match in TOKEN.finditer(text):
        kind = match.lastgroup
        value = match.group()
        if kind == "ws":
            line += value.count("\n")
            continue
        tokens.append((kind, value, line))
    return tokens


def matching(tokens, start, opening, closing):
    """The index of the token that closes the group opened at `start`."""
    depth = 0
    for index in range(start, len(tokens)):
        value = tokens[index][1]
        if value == opening:
            depth += 1
        elif value == closing:
            depth -= 1
            if depth == 0:
                return index
    raise ValueError(f"unbalanced {opening} from line {tokens[start][2]}")


def find_class(tokens, name):
    """The kind ("class" or "struct") and the index of the opening brace of the class's
    definition (not a forward declaration)."""
    for index, (_, value, _) in enumerate(tokens):
        if value not in ("class", "struct") or index + 1 >= len(tokens) or tokens[index + 1][1] != name:
            continue
        if index > 0 and tokens[index - 1][1] == "enum":
            continue
        j = index + 2
        while j < len(tokens) and tokens[j][1] not in ("{", ";", "(", ")", "="):
            j += 1
        if j < len(tokens) and tokens[j][1] == "{":
            return value, j
    raise ValueError(f"no definition of class {name}")


def template_opens(tokens, index):
    """True when the "<" at the index opens a template argument list: it follows a name
    (not "operator") or a closing ">", and a ">" closes it before the statement ends
    ("limit < 40" in an initialiser is a comparison)."""
    if index == 0:
        return False
    before = tokens[index - 1]
    if not ((before[0] == "ident" and before[1] != "operator") or before[1] == ">"):
        return False
    depth, scan = 0, index
    while scan < len(tokens):
        value = tokens[scan][1]
        if value in "([{":
            scan = matching(tokens, scan, value, {"(": ")", "[": "]", "{": "}"}[value]) + 1
            continue
        if value in (";", "=", ")", "]", "}"):
            return False
        if value == "<":
            depth += 1
        elif value == ">":
            depth -= 1
            if depth == 0:
                return True
        scan += 1
    return False


def top_level(tokens):
    """The tokens outside (), [], {} and template argument lists, as (index, token); an
    opening bracket itself is yielded, its contents are not."""
    depth, angle = 0, 0
    for index, token in enumerate(tokens):
        value = token[1]
        if value in ")]}":
            depth -= 1
            continue
        if depth > 0:
            if value in "([{":
                depth += 1
            continue
        if value == "<" and template_opens(tokens, index):
            angle += 1
            continue
        if value == ">" and angle > 0:
            angle -= 1
            continue
        if value in "([{":
            depth += 1
        if angle == 0:
            yield index, token


def declarator_part(statement):
    """The tokens before a default member initialiser ("= ..." or "{ ... }")."""
    for index, (_, value, _) in top_level(statement):
        if value == "=" or (value == "{" and index > 0):
            return statement[:index]
    return statement


def is_pointer_group(declarator, open_index):
    """True when the parenthesised group opening at the index declares a pointer or a
    reference ("(*name)", "(&name)", "(Class::*name)"), as a function pointer does."""
    index = open_index + 1
    while index + 1 < len(declarator) and declarator[index][0] == "ident" and declarator[index + 1][1] == "::":
        index += 2
    while index < len(declarator) and declarator[index][1] == "::":
        index += 1
    return index < len(declarator) and declarator[index][1] in ("*", "&", "^")


def is_function(declarator):
    """True when the declaration declares a function: a parenthesised parameter list
    right after a name or an operator, which is no pointer declarator's "(*name)"."""
    for index, (kind, value, _) in top_level(declarator):
        if value == "operator":
            return True
        if value != "(" or index == 0:
            continue
        if is_pointer_group(declarator, index):
            return False
        before_kind, before = declarator[index - 1][0], declarator[index - 1][1]
        if before_kind == "ident" and before not in NOT_A_NAME:
            return True
        if before == ">":
            return True
    return False


def is_type_declaration(words):
    """True for a nested type or a type's declaration: "struct Name", "enum class Name
    : int", "class Name final : public Base", without a declarator after the name."""
    if not words or words[0] not in TYPE_KEYS:
        return False
    rest = words[1:]
    if words[0] == "enum" and rest[:1] in (["class"], ["struct"]):
        rest = rest[1:]
    if ":" in rest:
        rest = rest[:rest.index(":")]
    rest = [word for word in rest if word not in ("final", "alignas")]
    return len(rest) <= 1


def split_declarators(statement):
    """The statement's declarators, split at its top-level commas ("int a = 1, b;")."""
    pieces, start = [], 0
    for index, (_, value, _) in top_level(statement):
        if value == ",":
            pieces.append(statement[start:index])
            start = index + 1
    pieces.append(statement[start:])
    return pieces


def declared_name(declarator):
    """The name one data declarator declares, with its line; None when there is none."""
    name = None
    for index, (kind, value, line) in top_level(declarator):
        if value == "(" and is_pointer_group(declarator, index):
            # A function pointer or a reference to an array: the name is inside.
            end = matching(declarator, index, "(", ")")
            inner = [t for t in declarator[index + 1:end] if t[0] == "ident"]
            return (inner[-1][1], inner[-1][2]) if inner else None
        if value in ("[", ":") and name is not None:
            break      # an array's size, a bit-field's width
        if kind == "ident" and value not in NOT_A_NAME:
            name = (value, line)
    return name


def is_constant(words):
    """True for a static member that cannot be written: constexpr, or const itself
    (not a pointer to const)."""
    if "constexpr" in words:
        return True
    if "*" in words:
        last = len(words) - 1 - words[::-1].index("*")
        return "const" in words[last + 1:]
    return "const" in words


def classify(statement, access, findings, class_name, path):
    """Adds the public data members the statement declares to the findings."""
    while statement and statement[0][1] == "[":
        statement = statement[matching(statement, 0, "[", "]") + 1:]   # [[attributes]]
    if not statement:
        return
    first = statement[0][1]
    if first in ("using", "typedef", "friend", "static_assert", "namespace"):
        return
    if first == "template":
        if len(statement) > 1 and statement[1][1] == "<":
            depth = 0
            for index in range(1, len(statement)):
                depth += {"<": 1, ">": -1}.get(statement[index][1], 0)
                if depth == 0:
                    statement = statement[index + 1:]
                    break
        classify(statement, access, findings, class_name, path)
        return

    pieces = split_declarators(statement)
    declarator = declarator_part(pieces[0])
    words = [t[1] for _, t in top_level(declarator)]
    if is_type_declaration(words) or is_function(declarator):
        return
    if "static" in words and is_constant(words):
        return
    if access != "public":
        return
    for piece in pieces:
        found = declared_name(declarator_part(piece))
        if found:
            findings.append(f"{path}:{found[1]}: {class_name}::{found[0]}")


def walk_body(tokens, body_start, default_access, class_name, path):
    """The public data members between the class's braces."""
    body_end = matching(tokens, body_start, "{", "}")
    findings, access = [], default_access
    statement, index = [], body_start + 1

    while index < body_end:
        kind, value, line = tokens[index]

        if not statement and value in ACCESS and index + 1 < body_end and tokens[index + 1][1] == ":":
            access = value
            index += 2
            continue

        if (not statement and kind == "ident" and re.fullmatch(r"[A-Z][A-Z0-9_]*", value)
                and index + 1 < body_end and tokens[index + 1][1] == "("):
            # A macro line such as JUCE_DECLARE_NON_COPYABLE (X), which has no ";".
            index = matching(tokens, index + 1, "(", ")") + 1
            if index < body_end and tokens[index][1] == ";":
                index += 1
            continue

        if value == ";":
            classify(statement, access, findings, class_name, path)
            statement = []
            index += 1
            continue

        if value in "([":
            end = matching(tokens, index, value, ")" if value == "(" else "]")
            statement.extend(tokens[index:end + 1])
            index = end + 1
            continue

        if value == "{":
            end = matching(tokens, index, "{", "}")
            words = [t[1] for _, t in top_level(statement)]
            if "=" not in words and is_type_declaration(words):
                # A nested type's body: what it declares is its own. A declarator after
                # it ("struct { ... } name;") still declares a member of this class.
                statement = [("ident", words[0], line), ("ident", "<nested type>", line)]
                index = end + 1
                continue
            if "=" not in words and is_function(statement) and not in_initialiser_list(statement):
                # A function defined in the class.
                statement = []
                index = end + 1
                if index < body_end and tokens[index][1] == ";":
                    index += 1
                continue
            statement.extend(tokens[index:end + 1])   # a brace initialiser
            index = end + 1
            continue

        statement.append(tokens[index])
        index += 1

    if statement:
        classify(statement, access, findings, class_name, path)
    return findings


def in_initialiser_list(statement):
    """True when a "{" after the statement so far initialises a member in a
    constructor's initialiser list ("X() : a (1), b { 2 }") rather than opening the
    constructor's body: the list has begun and a member's name stands before it."""
    words = [t[1] for _, t in top_level(statement)]
    if "(" not in words or ":" not in words[words.index("("):]:
        return False
    return statement[-1][0] == "ident" or statement[-1][1] == ">"


def public_data_members(path, class_name):
    """The findings for the class in the header, one "file:line: Class::name" each."""
    with open(path, encoding="utf-8") as header:
        tokens = tokenise(strip_source(header.read()))
    kind, body_start = find_class(tokens, class_name)
    return walk_body(tokens, body_start, "public" if kind == "struct" else "private", class_name, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--header", required=True)
    parser.add_argument("--class", dest="class_name", required=True)
    parser.add_argument("--expect", type=int, default=0)
    parser.add_argument("--expect-names")
    arguments = parser.parse_args()

    try:
        findings = public_data_members(arguments.header, arguments.class_name)
    except (OSError, ValueError) as error:
        print(f"{arguments.header}: {error}")
        return 1

    for finding in findings:
        print(finding)

    print(f"{arguments.class_name}: {len(findings)} public data member(s)")

    if arguments.expect_names is not None:
        expected = sorted(name for name in arguments.expect_names.split(",") if name)
        found = sorted(finding.rsplit("::", 1)[1] for finding in findings)
        if found != expected:
            print(f"expected exactly {', '.join(expected) or 'none'}; found {', '.join(found) or 'none'}")
            return 1
        return 0

    if len(findings) != arguments.expect:
        print(f"expected {arguments.expect}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
