/*
 * Expands the image catalogue into a constant table and answers every lookup from it, with the
 * enumerator's number serving as the row index.
 */
#include "uikit/image/image_path.enum.h"

namespace {
struct Row {
  TImagePath value;
  const char* name;
  const char* path;
  bool canvas;
};

#define T_IMAGE_PATH_ROW(name, path, canvas) Row{TImagePath::name, #name, path, canvas},
constexpr Row kRows[] = {T_IMAGE_PATHS(T_IMAGE_PATH_ROW)};
#undef T_IMAGE_PATH_ROW

// No bounds check: the value must be a declared enumerator, because a number cast from elsewhere
// would read outside the table.
const Row& row(TImagePath value) { return kRows[static_cast<int>(value)]; }
}  // namespace

namespace TImagePaths {
QString path(TImagePath value) { return QString::fromLatin1(row(value).path); }
bool isCanvasImage(TImagePath value) { return row(value).canvas; }
QString name(TImagePath value) { return QString::fromLatin1(row(value).name); }

// The list is built on the first call and shared afterwards, so callers get a reference to one
// object.
const QList<TImagePath>& values() {
  static const QList<TImagePath> all = [] {
    QList<TImagePath> list;
    for (const Row& r : kRows) list.append(r.value);
    return list;
  }();
  return all;
}
}  // namespace TImagePaths
