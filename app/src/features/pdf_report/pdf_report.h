// What other features may use of this one: the chart report's actions (save and print), its selection dialog,
// the builder and the document layout.
#pragma once

#include "features/pdf_report/domain/pdf_builder.h"
#include "features/pdf_report/domain/pdf_document.h"
#include "features/pdf_report/domain/pdf_payload.h"
#include "features/pdf_report/pdf_report.strings.h"
#include "features/pdf_report/ui/pdf_content_selection.dialog.h"
#include "features/pdf_report/ui/pdf_report.actions.h"
