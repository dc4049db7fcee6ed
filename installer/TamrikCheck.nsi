; A small silent installer that calls Tamrik as the products' installer does and writes what
; it finds to the file named by the environment variable TAMRIK_CHECK_OUT: the count of
; running audio hosts, then their names as popped from the stack, one per line.
;
;   makensis -DTARGET=x86-unicode -DPLUGIN_DIR=<folder of Tamrik.dll> -DOUT_FILE=<exe> TamrikCheck.nsi

Unicode true
Target ${TARGET}
!addplugindir /${TARGET} "${PLUGIN_DIR}"

Name "Tamrik check"
OutFile "${OUT_FILE}"
SilentInstall silent
RequestExecutionLevel user

Section
    ReadEnvStr $R0 TAMRIK_CHECK_OUT
    StrCmp $R0 "" 0 +2
        Abort

    Tamrik::getDawProcesses
    Pop $R1

    FileOpen $R2 $R0 w
    FileWrite $R2 "$R1$\r$\n"

    StrCpy $R3 0
    names:
        IntCmp $R3 $R1 done 0 done
        Pop $R4
        FileWrite $R2 "$R4$\r$\n"
        IntOp $R3 $R3 + 1
        Goto names
    done:

    FileClose $R2
SectionEnd
