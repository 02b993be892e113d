// The image element: a picture from a file named by an expression (the signature of a document,
// a logo), decoded by gdk-pixbuf (PNG, JPEG, BMP, GIF) and scaled into the element's box keeping
// its proportions, centred.
//
//   image x=150 y=40 w=40 h=15 file=pDbOPR.sigfile visible={pDbOPR.sigfile <> ''}
//
// The name goes through the OS layer's mapping ("\" and drive letters). An empty name draws
// nothing; a file that is missing or cannot be decoded stops the report with an ETemplateError
// naming the line and the file, rather than printing a document without its signature.
// Decoded pictures are shared by every page that shows them and kept for the next ones (a few,
// known by name, size and modification time).
#pragma once

#include <memory>

#include "platform/report/elementkind.h"

namespace tb::report {

std::unique_ptr<IElementKind> NewImageKind();

// The picture of the file (name already mapped), decoded; raises EReportError when it is
// missing, not a picture, or larger than 40 million pixels.
std::shared_ptr<const ImageData> LoadImageFile(const std::string& path);

}  // namespace tb::report
