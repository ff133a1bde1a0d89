/*
 * Grammar of the MEMORY and SECTIONS directives of the linker command file.
 *
 * The scanner has already carried out everything else the file says
 * (switches, object-file names, comments) and selected each page as it
 * scanned the page prefix. The actions here only complete what the tokens
 * describe: a memory block, the properties of a section rule, a section
 * rule. There are no error productions: the first unexpected token ends the
 * parse with "syntax error". After a read failure the scanner returns the
 * error token, which ends the parse without that message: the reader's own
 * is the only one.
 *
 * The lists are right-recursive, so every block, rule and property keeps
 * one entry on the parse stack until its list ends. The stack keeps bison's
 * own limits (200 entries at first, at most 10000); past them the parse ends
 * with "memory exhausted".
 *
 * The properties of a rule gather in a PendingSectionRule that lives for one
 * parse: since the property list is right-recursive, the action of a
 * property cannot see the earlier properties of its rule through semantic
 * values, yet a second target or page must be reported as it is read.
 *
 * When the actions run matters, and bison's default reductions decide it:
 * a block is defined as soon as its length has been read, before the next
 * token is scanned (so a page prefix that follows cannot reach back to it);
 * a property is taken as soon as it is read; a section rule is complete
 * only once the token after it has been read, since only that token shows
 * that its property list has ended.
 */

%require "3.0"
%define api.pure full
%define api.prefix {qrxcmd}
%define api.token.prefix {TOK_}
%parse-param {qrx::LayoutContext& ctx} {yyscan_t scanner} {qrx::PendingSectionRule& pending}
%lex-param {yyscan_t scanner}

%code requires {
#include <cstdint>
#include <string>

#include "cmdfile/MemoryConfig.h"

namespace qrx {
// The properties of the section rule being read.
struct PendingSectionRule {
  std::string blockName;  // empty: no target yet
  int32_t page = -1;      // -1: no page given
};
}  // namespace qrx

#ifndef YY_TYPEDEF_YY_SCANNER_T
#define YY_TYPEDEF_YY_SCANNER_T
typedef void* yyscan_t;
#endif
}

%union {
  int32_t number;
  std::string* text;  // owned by the parser once shifted
}

%code {
#include <memory>

#include "base/Diagnostics.h"
#include "cmdfile/CommandFile.h"
#include "cmdfile/MemoryConfig.h"
#include "cmdfile/SectionRules.h"

int qrxcmdlex(QRXCMDSTYPE* yylval, yyscan_t scanner);
void qrxcmderror(qrx::LayoutContext& ctx, yyscan_t scanner, qrx::PendingSectionRule& pending, const char* message);

namespace {
void DefineBlock(qrx::LayoutContext& ctx, std::string* name, int32_t origin, int32_t length);
void TakeTargetBlock(qrx::LayoutContext& ctx, qrx::PendingSectionRule& pending, std::string* name);
void TakePage(qrx::LayoutContext& ctx, qrx::PendingSectionRule& pending, int32_t page);
void FinishSectionRule(qrx::LayoutContext& ctx, qrx::PendingSectionRule& pending, std::string* sectionName);
}  // namespace
}

/* In the scanner's order, which is also their numbering here. */
%token MEMORY
%token MEMORY_OPEN
%token <number> MEMORY_PAGE
%token MEMORY_CLOSE
%token COLON
%token EQUALS
%token COMMA
%token <text> BLOCK_NAME
%token <number> NUMBER
%token ORIGIN
%token LENGTH
%token SECTIONS
%token SECTIONS_OPEN
%token SECTIONS_CLOSE
%token EMPTY_GROUP
%token <text> TARGET_BLOCK
%token <number> SECTION_PAGE
%token <text> SECTION_NAME

/* Names still on the stack or in the lookahead when the parse stops. */
%destructor { delete $$; } <text>

%start commandFile

%%

commandFile
  : directives
  ;

directives
  : memoryDirective
  | memoryDirective directives
  | sectionsDirective
  | sectionsDirective directives
  ;

memoryDirective
  : MEMORY MEMORY_OPEN memoryEntries MEMORY_CLOSE
  ;

memoryEntries
  : memoryEntry memoryEntries
  | memoryEntry
  ;

memoryEntry
  : MEMORY_PAGE COLON blockDefinition  /* the scanner has already selected the page */
  | blockDefinition
  ;

blockDefinition
  : BLOCK_NAME COLON ORIGIN EQUALS NUMBER COMMA LENGTH EQUALS NUMBER  { DefineBlock(ctx, $1, $5, $9); }
  ;

sectionsDirective
  : SECTIONS SECTIONS_OPEN ruleList SECTIONS_CLOSE
  ;

ruleList
  : sectionRule ruleList
  | sectionRule
  ;

sectionRule
  : SECTION_NAME propertyList  { FinishSectionRule(ctx, pending, $1); }
  ;

propertyList
  : property propertyList
  | property
  ;

property
  : EMPTY_GROUP
  | TARGET_BLOCK  { TakeTargetBlock(ctx, pending, $1); }
  | SECTION_PAGE  { TakePage(ctx, pending, $1); }
  ;

%%

void qrxcmderror(qrx::LayoutContext& ctx, yyscan_t scanner, qrx::PendingSectionRule& pending, const char* message) {
  qrx::ReportParseError(ctx, message);
}

namespace {

void DefineBlock(qrx::LayoutContext& ctx, std::string* name, int32_t origin, int32_t length) {
  std::unique_ptr<std::string> owned(name);
  qrx::DefineMemoryBlock(ctx, *owned, origin, length, 0);
}

void TakeTargetBlock(qrx::LayoutContext& ctx, qrx::PendingSectionRule& pending, std::string* name) {
  std::unique_ptr<std::string> owned(name);
  if (!pending.blockName.empty()) {
    // The first target stays.
    ctx.diag.error(">>error, line %d: duplicate allocation property\n", ctx.commandFileLine);
    return;
  }
  pending.blockName = owned->substr(0, 8);
}

void TakePage(qrx::LayoutContext& ctx, qrx::PendingSectionRule& pending, int32_t page) {
  if (pending.page != -1) {
    // The first page stays.
    ctx.diag.error(">>error, line %d: duplicate page property\n", ctx.commandFileLine);
    return;
  }
  pending.page = page;
}

void FinishSectionRule(qrx::LayoutContext& ctx, qrx::PendingSectionRule& pending, std::string* sectionName) {
  std::unique_ptr<std::string> owned(sectionName);
  if (pending.blockName.empty()) {
    // Unlike the other messages, this one names the line after the counter.
    ctx.diag.error(">>error, line %d: block name expected\n", ctx.commandFileLine + 1);
    // The failed rule's page must not carry over into the next rule.
    pending.page = -1;
    return;
  }
  qrx::DefineSectionRule(ctx, *owned, pending.blockName, pending.page);
  pending.blockName.clear();
  pending.page = -1;
}

}  // namespace

namespace qrx {

void ReportParseError(LayoutContext& ctx, const char* message) {
  ctx.diag.error(">>error, line %d: %s\n", ctx.commandFileLine, message);
}

}  // namespace qrx
