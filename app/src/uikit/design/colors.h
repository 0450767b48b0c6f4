// The application's fixed colours and the two lightness functions.
#pragma once

#include <QColor>

#include "core/utils/extensions/color.extension.h"

// These objects are built at run time, before main, in colors.cpp. C++ leaves the order between
// source files open, so a static object elsewhere must not copy one of them while it is itself
// being initialised.
struct TColors {
  static const QColor white;
  static const QColor black;
  static const QColor deepPurple5;

  // TDesignContext::colors gives the value that fits a widget's mode, pinned modes included;
  // reading one half of a pair directly bypasses that choice.
  static const QColor hyperlinkColorLight;
  static const QColor hyperlinkColorDark;
  static const QColor messageInfoColorLight;
  static const QColor messageInfoColorDark;
  static const QColor messageWarningColorLight;
  static const QColor messageWarningColorDark;
  static const QColor messageErrorColorLight;
  static const QColor messageErrorColorDark;
  static const QColor snackBarBackgroundColorLight;
  static const QColor snackBarBackgroundColorDark;
  static const QColor desktopBackgroundColorLight;
  static const QColor desktopBackgroundColorDark;
  static const QColor scaffoldBackgroundColorLight;
  static const QColor scaffoldBackgroundColorDark;
  static const QColor dividerColorLight;
  static const QColor dividerColorDark;
  static const QColor successColorLight;
  static const QColor successColorDark;
  static const QColor errorColorLight;
  static const QColor errorColorDark;
  static const QColor selectedIconColorLight;
  static const QColor selectedIconColorDark;
};
