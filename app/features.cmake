# The feature graph: the features, each listed after every feature it uses, and what each may use of the others
# (through their public headers, features/<name>/<name>.h). A feature may use only features listed before it, so
# the graph has no cycle. The test Layers.FeatureGraph holds every include between features to this table;
# docs/architecture.md draws it. Navigation the other way goes through the shell.
set(MERIDOVA_FEATURES
    authentication settings google_places horoscopes filters events chart pdf_report import_export admin chat)
set(MERIDOVA_FEATURE_USES_authentication)
set(MERIDOVA_FEATURE_USES_settings authentication)
set(MERIDOVA_FEATURE_USES_google_places)
set(MERIDOVA_FEATURE_USES_horoscopes authentication settings google_places)
set(MERIDOVA_FEATURE_USES_filters authentication horoscopes)
set(MERIDOVA_FEATURE_USES_events authentication settings horoscopes filters)
set(MERIDOVA_FEATURE_USES_chart authentication settings horoscopes events)
set(MERIDOVA_FEATURE_USES_pdf_report settings chart)
set(MERIDOVA_FEATURE_USES_import_export authentication settings horoscopes chart pdf_report)
set(MERIDOVA_FEATURE_USES_admin authentication horoscopes import_export)
set(MERIDOVA_FEATURE_USES_chat authentication settings horoscopes chart)
