#include "run.h"

#include <cstdint>

#include "calculator/calculator.h"
#include "deposit/deposit.h"
#include "dialogue/catalogue.h"
#include "dialogue/console.h"

namespace quorvane {

void run_dialogue(Console& console) {
  for (const auto line :
       {catalogue::banner_edition, catalogue::banner_title, catalogue::banner_credit}) {
    console.write_text(line);
    console.end_line();
  }

  // Left at 0 when the input ends before any answer: no branch runs.
  int32_t mode = 0;
  console.write_text(catalogue::prompt_mode);
  console.read(mode);
  if (mode == 2) {
    run_deposit(console);
  } else if (mode == 1) {
    run_calculator(console);
  }
}

}  // namespace quorvane
