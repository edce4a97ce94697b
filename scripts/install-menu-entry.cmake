# Run by `cmake --install` (install(SCRIPT) in CMakeLists.txt): writes the menu entry with the
# installed launcher's full path, so that the desktop finds it also where the installation's bin
# folder is not on PATH (a per-user prefix such as ~/.local). Written at install time, not when
# the build is configured, so that an installation into another prefix (--prefix, or DESTDIR for
# a package) names the launcher where it lands.
#
# Given by the install code before it: QUELBIN_MENU_ENTRY_TEMPLATE (data/quelbin.desktop),
# QUELBIN_INSTALL_BINDIR and QUELBIN_INSTALL_DATADIR (relative to the prefix, or absolute).

get_filename_component(quelbin_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)

function(quelbin_installed_folder out folder)
    if(IS_ABSOLUTE "${folder}")
        set(${out} "${folder}" PARENT_SCOPE)
    else()
        set(${out} "${quelbin_prefix}/${folder}" PARENT_SCOPE)
    endif()
endfunction()

# One argument of an Exec line: a literal % doubled; an argument with a blank or another
# reserved character in double quotes, with ", `, $ and \ escaped inside them; then, as every
# value of a desktop entry, \ escaped once more.
function(quelbin_exec_argument out argument)
    string(REPLACE "%" "%%" argument "${argument}")
    if(argument MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
        string(REPLACE "\\" "\\\\" argument "${argument}")
        string(REPLACE "\"" "\\\"" argument "${argument}")
        string(REPLACE "`" "\\`" argument "${argument}")
        string(REPLACE "$" "\\$" argument "${argument}")
        set(argument "\"${argument}\"")
    endif()
    string(REPLACE "\\" "\\\\" argument "${argument}")
    string(REPLACE "\n" "\\n" argument "${argument}")
    string(REPLACE "\t" "\\t" argument "${argument}")
    set(${out} "${argument}" PARENT_SCOPE)
endfunction()

quelbin_installed_folder(quelbin_bindir "${QUELBIN_INSTALL_BINDIR}")
quelbin_installed_folder(quelbin_datadir "${QUELBIN_INSTALL_DATADIR}")
quelbin_exec_argument(quelbin_exec "${quelbin_bindir}/quelbin-start")

file(READ "${QUELBIN_MENU_ENTRY_TEMPLATE}" quelbin_entry)
string(FIND "${quelbin_entry}" "\nExec=quelbin-start\n" quelbin_exec_at)
if(quelbin_exec_at EQUAL -1)
    message(FATAL_ERROR "${QUELBIN_MENU_ENTRY_TEMPLATE} has no line Exec=quelbin-start")
endif()
string(REPLACE "\nExec=quelbin-start\n" "\nExec=${quelbin_exec}\n" quelbin_entry
               "${quelbin_entry}")

set(quelbin_entry_file "$ENV{DESTDIR}${quelbin_datadir}/applications/quelbin.desktop")
message(STATUS "Installing: ${quelbin_entry_file}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${quelbin_datadir}/applications")
file(WRITE "${quelbin_entry_file}" "${quelbin_entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${quelbin_entry_file}")
