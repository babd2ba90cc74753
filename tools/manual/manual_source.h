#pragma once
// The Markdown source of a guide as one build gets it: passages between
// `<!-- if Krv Rbq -->` and `<!-- endif -->` are kept only for the builds
// whose folders the marker names, whether the markers stand on lines of
// their own or inside a line. Every other HTML comment is a note for the
// source's readers and is dropped. The markers are comments too, so the
// source reads as plain Markdown anywhere else.

#include <QString>

#include <optional>

namespace qv::manual {

// The text for `build` (a folder name: Krv, Rbq, Hzl), or nullopt with the
// reason in `error`: a marker left open or closed twice, a passage inside
// another, a comment never closed, or passages for some builds when no
// build is named. A marker or comment alone on its line takes the line with it.
std::optional<QString> for_build(const QString& source, const QString& build, QString* error);

} // namespace qv::manual
