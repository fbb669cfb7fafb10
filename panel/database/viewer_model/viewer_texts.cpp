/*
 * Looks up a text by its enumerator in a constant table and returns the Russian or the English
 * version. The enumerator's value is the table index, so the table must follow the enumeration,
 * which is checked at compile time. Placeholders such as %1 and %s are returned unfilled.
 */
#include "database/viewer_model/viewer_texts.h"

#include "core/language.h"

#include <iterator>

namespace {

struct Entry {
    ViewerText id;
    const char* russian;
    const char* english;
};

// In the order of the enumeration.
constexpr Entry kTexts[] = {
    {ViewerText::ExportCsvTip, "Экспорт показанных графиков за выбранные даты в файл CSV.",
     "Export the shown graphics for the chosen dates to a CSV file."},
    {ViewerText::ExportPngTip, "Сохранить график как изображение PNG.", "Save the graph as a PNG image."},
    {ViewerText::ExportCsvCaption, "Экспорт в CSV", "Export to CSV"},
    {ViewerText::ExportPngCaption, "Сохранить изображение графика", "Save the graph image"},
    {ViewerText::CsvFilter, "Файлы CSV (*.csv)", "CSV files (*.csv)"},
    {ViewerText::PngFilter, "Изображения PNG (*.png)", "PNG images (*.png)"},
    {ViewerText::RowsRead, "Прочитано строк: %1 из %2", "Rows read: %1 of %2"},
    {ViewerText::CancelRead, "Отмена", "Cancel"},
    {ViewerText::NoSeriesToExport, "Не выбран ни один график для экспорта.",
     "No graphic is chosen to export."},
    {ViewerText::SaveFailed, "Не удалось сохранить файл.\r\n\r\n%s", "Unable to save the file.\r\n\r\n%s"},
};
// The loop catches swapped or skipped entries, and the size check catches missing ones at the end.
// SaveFailed has to remain the last enumerator, or this count must be changed with it.
constexpr bool inOrder() {
    for (std::size_t i = 0; i < std::size(kTexts); ++i)
        if (std::size_t(kTexts[i].id) != i)
            return false;
    return std::size(kTexts) == std::size_t(ViewerText::SaveFailed) + 1;
}
static_assert(inOrder());

} // namespace

// Any language other than Russian gets the English text.
QString viewerText(ViewerText id, unsigned language) {
    const Entry& e = kTexts[std::size_t(id)];
    return QString::fromUtf8(language == CLanguage::kRussian ? e.russian : e.english);
}

QString viewerText(ViewerText id) {
    return viewerText(id, CLanguage::get());
}
