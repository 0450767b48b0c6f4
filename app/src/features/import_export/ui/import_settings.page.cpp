/*
 * Builds the screens that import a shared configuration or a shared theme, both from the same body
 * and helpers. A page creates its view first and then queues the opening of the holder with the
 * link's id. The view maps each state of the holder to one of the body's contents. The Import
 * button opens a bottom sheet for the name, whose submit calls the holder. The page then closes by
 * way of the holder's next state, not from the sheet.
 */
#include "features/import_export/ui/import_settings.page.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/providers/service_container.h"
#include "features/import_export/domain/bloc/import_settings.notifier.h"
#include "features/import_export/ui/import_horoscopes_view.strings.h"
#include "features/import_export/ui/import_settings_view.strings.h"
#include "features/settings/settings.h"
#include "uikit/frame.h"
#include "uikit/widgets/app_scaffold.widget.h"
#include "uikit/widgets/bottom_sheet.widget.h"
#include "uikit/widgets/button.widget.h"
#include "uikit/widgets/icon.widget.h"
#include "uikit/widgets/loading_indicator.widget.h"
#include "uikit/widgets/provided.h"
#include "uikit/widgets/text.widget.h"

namespace {

const char32_t kImportSettingsDownloadIcon = 0xf090;  // download

// The box is returned without a parent; adding it to the body's stacked layout gives it one. The
// stretches above and below keep the child in the vertical middle.
QWidget* importSettingsCentred(QWidget* child) {
  auto* box = new QWidget();
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->addStretch();
  layout->addWidget(child, 0, Qt::AlignHCenter);
  layout->addStretch();
  return box;
}

// Shows the holder's state in the body now and after every change, and closes the page once the copy is stored.
// The holder outlives its pages: a copy an earlier page stored leaves this one loading until its own link is read.
template <class Kind, class Detail>
void followImportState(QWidget* view, TImportSettingsNotifier<Kind>* holder, TImportSettingsBody* body,
                       std::function<void()> close, Detail detail) {
  // `initial` is true only for the first look, taken while the view is being built. A state that
  // is neither loading, error nor loaded then shows the spinner; the same state arriving through
  // `changed` blanks the body and closes the page.
  const auto show = [holder = QPointer<TImportSettingsNotifier<Kind>>(holder), body, close, detail](bool initial) {
    if (!holder) return;
    const TImportSettingsState<Kind>& state = holder->state();
    if (std::holds_alternative<TImportSettingsLoadingState<Kind>>(state)) {
      body->showLoading();
    } else if (const auto* error = std::get_if<TImportSettingsErrorState<Kind>>(&state)) {
      body->showError(error->error);
    } else if (const auto* loaded = std::get_if<TImportSettingsLoadedState<Kind>>(&state)) {
      body->showLoaded(loaded->record.name(), detail(loaded->record));
    } else if (initial) {
      body->showLoading();
    } else {
      // The body is blanked before `close` runs, so nothing here touches the widgets once the page
      // is being left. An empty `close` is skipped, since calling an empty std::function throws.
      body->showNothing();
      if (close) close();
    }
  };
  // With `view` as the context, the connection ends with the view, while the holder may live on.
  QObject::connect(holder, &TNotifierBase::changed, view, [show] { show(false); });
  show(true);
}

// The holder opens after the page's first frame, and only while the page is still there.
template <class Holder>
void openImportAfterFrame(QWidget* page, Holder& holder, std::optional<QString> id) {
  // Either side can be gone by the time the frame callback runs, so both are held weakly and
  // checked there. An absent id is still passed to `open`, which leaves that case to the holder.
  QPointer<QWidget> self(page);
  QPointer<Holder> target(&holder);
  postFrame([self, target, id = std::move(id)] {
    if (self && target) target->open(id);
  });
}

// Gives `owner` a layout filled by the scaffold and hands `body` over to it. The bar's back action
// gets the same `close` that a stored copy triggers.
QWidget* importSettingsScaffold(QWidget* owner, TTranslatable title, QWidget* body, std::function<void()> close) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scaffold = new TAppScaffold({.primary = false, .title = std::move(title), .body = body, .onBack = std::move(close)}, owner);
  layout->addWidget(scaffold);
  return scaffold;
}

}  // namespace

// ---- body

TImportSettingsBody::TImportSettingsBody(TTranslatable importLabel, QWidget* parent)
    : QWidget(parent), m_stack(new QStackedLayout(this)) {
  m_loading = importSettingsCentred(new TLoadingIndicator());
  m_message = new TText(TTranslatable(), TText::role(&TTextTheme::bodyLarge));
  m_message->setAlignment(Qt::AlignCenter);
  m_message->setWordWrap(true);
  // m_error is the centring box and m_message the text inside it: the stack switches to the box,
  // while new wording goes to the text.
  m_error = importSettingsCentred(m_message);

  m_loaded = new QWidget();
  auto* column = new QVBoxLayout(m_loaded);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(8);
  m_name = new TText(TTranslatable(), TText::role(&TTextTheme::headlineSmall));
  m_name->setWordWrap(true);
  m_detail = new TText(TTranslatable(), TText::role(&TTextTheme::bodyLarge), TText::onSurfaceVariant());
  m_import = new TButton(std::move(importLabel),
                         {.variant = TButton::Variant::filled, .icon = TIcon::material(kImportSettingsDownloadIcon)});
  // The body only passes the click on as its own signal; the view around it decides what to do
  // with the holder.
  connect(m_import, &TButton::clicked, this, &TImportSettingsBody::importPressed);
  auto* buttonRow = new QHBoxLayout();
  buttonRow->addStretch();
  buttonRow->addWidget(m_import);
  column->addWidget(m_name);
  column->addWidget(m_detail);
  column->addSpacing(16);
  column->addLayout(buttonRow);
  column->addStretch();

  m_nothing = new QWidget();
  // The stack can only switch to a widget it already contains, so all four are added before one is
  // made current. Starting on m_loading matches the initial value of m_content.
  for (QWidget* page : {m_loading, m_error, m_loaded, m_nothing}) m_stack->addWidget(page);
  m_stack->setCurrentWidget(m_loading);
}

// Later switches go through here so that content() and the visible page change together.
void TImportSettingsBody::setContent(Content content, QWidget* page) {
  m_content = content;
  m_stack->setCurrentWidget(page);
}

void TImportSettingsBody::showLoading() { setContent(Content::loading, m_loading); }

void TImportSettingsBody::showError(const TTranslatable& text) {
  m_message->setTranslatable(text);
  setContent(Content::error, m_error);
}

// The detail line is hidden when there is none, as for a configuration; a theme passes its light
// or dark text. Both labels are filled before the switch, so the page does not appear with the
// previous record's text.
void TImportSettingsBody::showLoaded(const QString& name, const std::optional<TTranslatable>& detail) {
  m_name->setTranslatable(asTranslatable(name));
  m_detail->setTranslatable(detail.value_or(TTranslatable()));
  m_detail->setVisible(detail.has_value());
  setContent(Content::loaded, m_loaded);
}

void TImportSettingsBody::showNothing() { setContent(Content::nothing, m_nothing); }

// ---- configuration

TImportConfigurationView::TImportConfigurationView(ImportConfigurationNotifier* holder, std::function<void()> close,
                                                   QWidget* parent)
    : QWidget(parent),
      m_holder(&providedOr(holder, importConfigurationProvider)),
      m_close(std::move(close)),
      m_body(new TImportSettingsBody(TImportHoroscopesViewStrings::import)) {
  // m_close is copied here and again for followImportState, so it must not be moved from in either
  // call. m_body has no parent until the scaffold takes it.
  importSettingsScaffold(this, TImportConfigurationViewStrings::title, m_body, m_close);
  connect(m_body, &TImportSettingsBody::importPressed, this, &TImportConfigurationView::openImportSheet);
  followImportState(this, m_holder.data(), m_body, m_close,
                    [](const THoroscopeConfiguration&) { return std::optional<TTranslatable>(); });
}

void TImportConfigurationView::openImportSheet() {
  // get_if gives null in any state but loaded, so a press that arrives after the state has moved
  // on does nothing. `loaded` points into the holder's state and is read only before this method
  // returns.
  const auto* loaded = m_holder ? std::get_if<TImportConfigurationLoadedState>(&m_holder->state()) : nullptr;
  if (!loaded) return;
  // The submit callback holds the holder weakly instead of capturing the view or `loaded`, because
  // the state may have been replaced by the time a name is submitted.
  QPointer<ImportConfigurationNotifier> holder = m_holder;
  TCreateConfigurationBottomSheet::show(this, {.customTitle = TImportConfigurationViewStrings::title,
                                               .submitText = TImportConfigurationViewStrings::import,
                                               .initialName = loaded->record.name(),
                                               .onSubmit = [holder](const QString& name) {
                                                 if (holder) holder->importConfiguration(name);
                                               }});
}

// ---- theme

TImportThemeView::TImportThemeView(ImportThemeNotifier* holder, std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      m_holder(&providedOr(holder, importThemeProvider)),
      m_close(std::move(close)),
      m_body(new TImportSettingsBody(TImportHoroscopesViewStrings::import)) {
  importSettingsScaffold(this, TImportThemeViewStrings::title, m_body, m_close);
  connect(m_body, &TImportSettingsBody::importPressed, this, &TImportThemeView::openImportSheet);
  // A theme's lightness stays with its copy, so the screen says which it is.
  followImportState(this, m_holder.data(), m_body, m_close, [](const THoroscopeTheme& theme) {
    return std::optional<TTranslatable>(theme.isLight() ? TThemeSettingsStrings::light_theme
                                                        : TThemeSettingsStrings::dark_theme);
  });
}

void TImportThemeView::openImportSheet() {
  const auto* loaded = m_holder ? std::get_if<TImportThemeLoadedState>(&m_holder->state()) : nullptr;
  if (!loaded) return;
  QPointer<ImportThemeNotifier> holder = m_holder;
  // The name is copied out of the loaded state at once. The sheet is built by a callback that owns
  // a copy of these options, so it depends neither on `loaded` nor on this local.
  const TCreateThemeBottomSheet::Options options{.customTitle = TImportThemeViewStrings::title,
                                                 .submitText = TImportThemeViewStrings::import,
                                                 .initialName = loaded->record.name(),
                                                 .onSubmit = [holder](const QString& name) {
                                                   if (holder) holder->importTheme(name);
                                                 }};
  TBottomSheet::show(this, [options] { return new TCreateThemeBottomSheet(options); });
}

// ---- pages

TImportConfigurationPage::TImportConfigurationPage(std::optional<QString> configurationId, std::function<void()> close,
                                                   QWidget* parent, ImportConfigurationNotifier* holder)
    : QWidget(parent), m_id(std::move(configurationId)) {
  // The view takes its first look at the holder in its constructor, before the opening below is
  // queued. Reversing the two would risk that look missing what the earlier state was.
  m_view = new TImportConfigurationView(holder, std::move(close), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
  // `holder` is resolved here in the same way as in the view, so the holder that is opened is the
  // one the view follows.
  openImportAfterFrame(this, providedOr(holder, importConfigurationProvider), m_id);
}

TImportThemePage::TImportThemePage(std::optional<QString> themeId, std::function<void()> close, QWidget* parent,
                                   ImportThemeNotifier* holder)
    : QWidget(parent), m_id(std::move(themeId)) {
  m_view = new TImportThemeView(holder, std::move(close), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
  // Uses the same `holder` argument and provider as TImportThemeView; a different one here would
  // leave the view watching a holder that is not opened.
  openImportAfterFrame(this, providedOr(holder, importThemeProvider), m_id);
}
