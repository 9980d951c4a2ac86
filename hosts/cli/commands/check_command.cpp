/*
 * Registers the check subcommand with CLI11 and runs it: builds a parameter block from the formula
 * options, compiles it with the module and prints the result to stdout.
 */
#include "hosts/cli/commands/check_command.h"

#include "hosts/cli/formulas/diagnostics.h"

CLI::App* addCheckCommand(CLI::App* app, CheckOptions* o) {
    CLI::App* check = app->add_subcommand(
        "check", "Compile the formulas and show where and why each failed channel stopped");
    addFormulaOptions(check, &o->formulas);
    check->add_flag("--json", o->json,
                    "Print failed, errorStart, errorEnd, codeLength and reason of all four "
                    "channels as JSON");
    return check;
}

int runCheckCommand(const Module& module, const CheckOptions& o, Status* status) {
    ParamBlock params;
    *status = buildParams(module, o.formulas, &params);
    if (!status->ok) return 1;
    const FormulaChecks checks = checkFormulas(module, params);
    if (o.json) {
        printJson(stdout, params, checks);
    } else {
        printDiagnostics(stdout, params, checks);
    }
    // *status stays ok here, so exit status 1 then means that a formula failed, not the command.
    return anyUsedChannelFailed(checks) ? 1 : 0;
}
