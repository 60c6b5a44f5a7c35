10 REM Karetní hra Rada 21: hráč hraje o dolary proti počítači.
20 REM Tytéž kroky, texty, zvuky a otázky jako vestavěná hra.
30 REM Peníze: PM hráč, CM počítač; B sázka; D$() balíček na pozicích 1 až 32,
40 REM P pozice v něm; T() tažené karty; N$(), CV() jména a hodnoty karet,
45 REM V hodnota karty na pozici P; CP, CC body a karty počítače;
50 REM PP, PC body a karty hráče; CD, PD vzdálenosti od 21.
60 REM Číslo jako text: MID$(STR$(X), 1 - (X >= 0)) je X bez mezery na místě znaménka.
70 RANDOMIZE
80 DIM D$(100), T(32), N$(8), CV(8)
90 FOR I = 1 TO 8 : READ N$(I), CV(I) : NEXT I
100 DATA "7", 7, "8", 8, "9", 9, "10", 10, "kluk", 3, "dáma", 2, "král", 1, "eso", 11
110 PM = 100 : CM = 100
120 PRINT "Karetní hra Rada 21;;; Pokud si přeješ návod k této hře, nahraj do textového procesoru soubor s názvem DEVI21.DOC. Přeji příjemnou zábavu."
130 SOUND 1000, 100, 1
200 REM Každá hra začíná sázkou.
210 GOSUB 1000
220 P = 1
230 PRINT "Dobrá, hrajeme tedy o " + MID$(STR$(B), 1 - (B >= 0)) + " dolarů"
240 PRINT "Teď chvíli počkej, míchám karty."
250 GOSUB 1200
260 P = 1
270 PRINT "Začínáme."
280 PRINT "Beru karty"
300 REM Počítač bere karty potichu, dokud nemá 15 bodů a víc (body jsou celá čísla).
310 GOSUB 1500
320 GOSUB 1300
330 CP = CP + V : CC = CC + 1
340 IF CP >= 15 THEN 400
350 P = P + 1 : GOTO 310
400 PRINT "Hraješ."
410 PRINT "Dávám ti kartu."
420 P = P + 1 : PC = PC + 1
430 GOSUB 1500
440 PRINT D$(P)
450 GOSUB 1300
460 PP = PP + V
470 PRINT PP
480 IF PP > 21 THEN 600
500 PRINT "Chceš ještě kartu?"
510 REM Odpověď napsaná už během otázky platí.
520 M$ = INKEY$ : IF M$ = "" THEN 520
530 IF M$ = "a" THEN P = P + 1 : PC = PC + 1 : GOTO 430
540 GOTO 700
600 SOUND 400; 404; 406; 410, 1000, 3
610 PRINT "Přehnal jsi to."
700 SOUND 263; 328; 391, 1000, 3
710 C$ = MID$(STR$(CC), 1 - (CC >= 0)) + " karet"
720 IF CC >= 2 AND CC <= 4 THEN C$ = MID$(STR$(CC), 1 - (CC >= 0)) + " karty"
730 IF CC = 1 THEN C$ = "jednu kartu"
740 PRINT "Měl jsem " + C$ + " a " + MID$(STR$(CP), 1 - (CP >= 0)) + " bodů."
750 PRINT "Vyhodnocení:"
760 REM Při přesně 21 zůstává vzdálenost 0, se kterou každá hra začíná.
770 IF CP < 21 THEN CD = 21 - CP
780 IF CP > 21 THEN CD = CP - 21
790 IF PP < 21 THEN PD = 21 - PP
800 IF PP > 21 THEN PD = PP - 21
810 REM Vyhrává první řádek, který platí.
820 E = (CD = PD) : U = 0
830 IF CD < PD AND CD > 0 THEN 851
831 IF CD > PD AND PD > 0 THEN 852
832 IF E AND PC > CC AND CD > 0 THEN 853
833 IF E AND PC < CC AND CD > 0 THEN 854
834 IF PP = CP AND PC < CC THEN 855
835 IF CP = PP AND PC > CC THEN 856
836 IF CP = 21 AND PP <> 21 THEN 857
837 IF PP = 21 AND CP <> 21 THEN 858
838 IF E AND PC = CC AND CD > 0 THEN 859
839 IF E AND PC = CC AND CD = 0 THEN 860
840 GOTO 900
851 O$ = "Byl jsem blíže k číslu 21. Jsem vítěz. " : W = 1 : GOTO 870
852 O$ = "Byl jsi blíže k číslu 21, a proto jsi vítěz. " : W = 2 : GOTO 870
853 O$ = "Byli jsme oba stejně vzdáleni od čísla 21, ale já jsem měl méně karet, a proto jsem vítěz. " : W = 1 : GOTO 870
854 O$ = "Oba jsme byli stejně vzdáleni od čísla 21, ale ty jsi měl méně karet, a proto " : W = 2 : GOTO 870
855 O$ = "Oba máme očko, ale ty máš méně karet, a tak jsi vítěz. " : W = 2 : U = -1 : GOTO 870
856 O$ = "Oba máme očko 21, ale já mám méně karet, a tak jsem vítěz. " : W = 1 : GOTO 870
857 O$ = "Mám přesný počet bodů 21, takže jsem vítěz. " : W = 1 : GOTO 870
858 O$ = "Měl jsi očko 21, a tak jsi vítěz. " : W = 2 : GOTO 870
859 O$ = "Oba jsme byli stejně vzdáleni od čísla 21 a oba jsme měli stejně karet. Obnos " : W = 3 : GOTO 870
860 O$ = "Oba jsme měli očko 21 a oba jsme měli stejně karet. Obnos " : W = 3
870 S$ = MID$(STR$(B), 1 - (B >= 0)) + " dolarů se zabavuje ve prospěch státu."
871 IF W = 1 THEN S$ = MID$(STR$(B), 1 - (B >= 0)) + " dolarů je mých."
872 IF W = 2 THEN S$ = MID$(STR$(B), 1 - (B >= 0)) + " dolarů je tvých."
873 REM Jen vítězství s očkem a méně kartami (řádek 855) je jedna věta.
874 IF U THEN PRINT O$ + S$ ELSE PRINT O$; : PRINT S$
875 IF W = 1 THEN CM = CM + B : PM = PM - B
876 IF W = 2 THEN PM = PM + B : CM = CM - B
877 IF W = 3 THEN PM = PM - B : CM = CM - B
900 PRINT "Chceš pokračovat?"
910 A$ = INKEY$ : IF A$ = "" THEN 910
920 IF A$ <> "a" THEN 980
930 IF PM = 0 AND CM > 0 THEN G = 1 : GOTO 990
940 IF CM = 0 AND PM > 0 THEN G = 2 : GOTO 990
950 IF PM = 0 AND CM = 0 THEN G = 3 : GOTO 990
960 REM Peníze zůstávají; další míchání naplní celý balíček znovu.
961 FOR I = 0 TO 32 : T(I) = 0 : NEXT I
962 CP = 0 : B = 0 : PP = 0 : PD = 0 : CD = 0 : PC = 0 : CC = 0
963 GOTO 210
980 G = 7
981 IF PM > 0 AND CM > 0 THEN G = 4 : GOTO 990
982 IF CM = 0 AND PM > 0 THEN G = 5 : GOTO 990
983 IF PM = 0 AND CM > 0 THEN G = 6
990 ON G GOTO 991, 992, 993, 994, 995, 996, 997
991 PRINT "Můžeš mi říci, s čím bys chtěl pokračovat, když nemáš ani vindru? V této hře jsi prostě poražen. Chichichichichi." : END
992 PRINT "A nevíš tak náhodou, s čím mám hrát, když jsi mě o všechno obral? V této hře jsi zvítězil na plné čáře." : END
993 PRINT "Musím tě bohužel sklamat. Ani jeden z nás už nemá, s čím by si mohl zahrát. Tato hra se končí bez vítězů a poražených." : END
994 PRINT "Ty jsi ale zbabělec. Měl jsi "; : PRINT MID$(STR$(PM), 1 - (PM >= 0)) + " dolarů a já " + MID$(STR$(CM), 1 - (CM >= 0)) + " dolarů." : END
995 PRINT "Máš pravdu. Vždyť bych bez toho neměl s čím hrát. Jsem poražen." : END
996 PRINT "Teď jsi se rozhodl správně. Nemáš totiž ani dolar a s takovýma já nehraju." : END
997 PRINT "Máš pravdu. Oba nemáme ani jediný dolar a s prázdnou kapsou se špatně hraje." : END
1000 REM Sázka: odmítnutá se ptá znovu, bez řádku s penězi.
1010 PRINT "Ty máš " + MID$(STR$(PM), 1 - (PM >= 0)) + " dolarů, já mám " + MID$(STR$(CM), 1 - (CM >= 0)) + " dolarů."
1020 INPUT "O kolik dolarů budeme hrát?", B
1030 B = FIX(B)
1040 IF B = 0 THEN PRINT "Proč bys chtěl vsadit 0 dolarů? O co bychom hráli?" : GOTO 1020
1050 IF B > PM THEN PRINT "Tolik nemůžeš vsadit z jednoho důvodu. Máš jen "; : PRINT MID$(STR$(PM), 1 - (PM >= 0)) + " dolarů." : GOTO 1020
1060 IF B > CM THEN PRINT "Nemohu s tebou hrát o takovou sumu, protože mám jen "; : PRINT MID$(STR$(CM), 1 - (CM >= 0)) + " dolarů." : GOTO 1020
1070 IF B >= 0 THEN RETURN
1080 PRINT "Co to píšeš za blbosti. Můžeš psát pouze kladná čísla." : GOTO 1020
1200 REM Míchání: karta už umístěná se táhne naprázdno, ale cvakne také.
1210 N = INT(RND(1) * 32) + 1
1220 K = N : IF N > 16 THEN K = N - 16
1230 CLICK K
1240 IF T(N) = 0 THEN T(N) = 1 : D$(P) = N$(INT((N - 1) / 4) + 1) : P = P + 1
1250 IF P > 32 THEN RETURN
1260 GOTO 1210
1300 REM Hodnota karty na pozici P.
1310 FOR J = 1 TO 8
1320 IF D$(P) = N$(J) THEN V = CV(J)
1330 NEXT J
1340 RETURN
1500 REM Klesající tóny: karta se bere.
1510 FOR F = 1600 TO 600 STEP -50 : SOUND F, 10, 1 : NEXT F : RETURN
