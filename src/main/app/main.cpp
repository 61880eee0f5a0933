// tavrin-app [file.udf]: the editor.
#include "shell/app.h"
#include "shell/embedded_page.h"

int main() { tavrin_app::run_app({tavrin_app::embedded_index_html(), tavrin_app::embedded_main_js(), nullptr}); }
