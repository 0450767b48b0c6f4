// The title of the app bars of pages: the title, and below it, when given, a subtitle in the small label
// style.
#pragma once

#include <QWidget>
#include <optional>

#include "core/locale/translatable.h"

class TText;

class TSettingsAppBarTitle : public QWidget {
  Q_OBJECT
 public:
  TSettingsAppBarTitle(TTranslatable title, std::optional<TTranslatable> subtitle = std::nullopt,
                       QWidget* parent = nullptr);

  TText* titleText() const { return m_title; }
  TText* subtitleText() const { return m_subtitle; }

 private:
  TText* m_title = nullptr;
  TText* m_subtitle = nullptr;
};
