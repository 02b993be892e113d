// The engine's shared support routines in one include: calendar arithmetic, bit and character
// sets, character classes and the wrap-around counter, text helpers, path and name rules,
// pattern matching and the words of query plans.
#pragma once

#include "engine/storage/charclass.h"
#include "engine/storage/charsets.h"
#include "engine/storage/datecalc.h"
#include "engine/storage/pathnames.h"
#include "engine/storage/patterns.h"
#include "engine/storage/planwords.h"
#include "engine/storage/textutil.h"
