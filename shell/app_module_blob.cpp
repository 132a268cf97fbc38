// The app module's bytes, put into the executable at build time. Page-aligned so that the pages
// can be given back once the module is loaded from its copy.
#ifndef WISPS_APP_MODULE_PATH
#error "WISPS_APP_MODULE_PATH must name the built app module"
#endif

__asm__(".section .rodata.wisps_app_module,\"a\",@progbits\n"
        ".balign 4096\n"
        ".global wisps_app_module\n"
        ".hidden wisps_app_module\n"
        "wisps_app_module:\n"
        ".incbin \"" WISPS_APP_MODULE_PATH "\"\n"
        ".global wisps_app_module_end\n"
        ".hidden wisps_app_module_end\n"
        "wisps_app_module_end:\n"
        ".balign 4096\n"
        ".previous\n");
