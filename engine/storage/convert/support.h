// The engine's shared support routines in one include: calendar arithmetic, bit and character
// sets, character classes and the wrap-around counter, text helpers, path and name rules,
// pattern matching and the words of query plans.
#pragma once

#include "engine/storage/convert/charclass.h"
#include "engine/storage/convert/charsets.h"
#include "engine/storage/convert/datecalc.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/convert/patterns.h"
#include "engine/storage/convert/planwords.h"
#include "engine/storage/convert/textutil.h"
