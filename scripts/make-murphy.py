#!/usr/bin/env python3
"""Writes data/Murphy.Dat, the sample sayings: pairs of lines, a title and its text, in
Windows-1252 with CR LF line ends, as the file's home platform writes them."""

import os
import sys

SAYINGS = [
    ("Legge di Murphy", "Se qualcosa può andare storto, lo farà."),
    ("Corollario del tempo", "Ogni lavoro richiede più tempo di quanto si pensi."),
    ("Legge della coda", "L'altra fila va sempre più veloce."),
    ("Legge del pane", "La fetta cade sempre dalla parte imburrata."),
    ("Legge dell'ombrello", "Piove solo il giorno in cui l'ombrello resta a casa."),
    ("Legge della sveglia", "La sveglia non suona proprio la mattina dell'esame."),
    ("Legge del telefono", "Il telefono squilla appena entri nella doccia."),
    ("Legge dell'autobus", "L'autobus arriva quando hai appena acceso una sigaretta."),
    ("Legge del parcheggio", "Il posto libero si trova sempre dall'altra parte della strada."),
    ("Legge della chiave", "La chiave giusta è sempre l'ultima del mazzo."),
    ("Legge del cassetto", "Ciò che cerchi è nell'ultimo posto in cui guardi."),
    ("Legge del computer", "Il programma si blocca un attimo prima di salvare."),
    ("Legge della stampante", "La stampante capisce quando hai fretta."),
    ("Legge del manuale", "Le istruzioni si leggono solo dopo aver rotto l'oggetto."),
    ("Legge del pezzo mancante", "Nella scatola di montaggio manca sempre una vite."),
    ("Legge della garanzia", "Un apparecchio si guasta il giorno dopo la fine della garanzia."),
    ("Legge dell'ufficio", "La riunione breve dura il doppio di quella lunga."),
    ("Legge del capo", "Il capo passa sempre nell'unico minuto di pausa."),
    ("Legge della scadenza", "Il lavoro si espande fino a riempire il tempo disponibile."),
    ("Legge della cucina", "Il latte trabocca nell'istante in cui ti volti."),
    ("Legge del ristorante", "Il piatto del vicino è sempre più buono del tuo."),
    ("Legge del supermercato", "Il carrello che prendi ha sempre una ruota storta."),
    ("Legge del cinema", "La persona più alta della sala si siede davanti a te."),
    ("Legge delle vacanze", "Il sole splende fino al primo giorno di ferie."),
    ("Legge della valigia", "Quello che hai dimenticato è l'unica cosa che ti serve."),
    ("Legge del treno", "Il treno in ritardo parte in orario il giorno che arrivi tardi."),
    ("Legge della strada", "Il semaforo diventa rosso quando sei di fretta."),
    ("Legge del meccanico", "Il rumore sparisce appena arrivi in officina."),
    ("Legge del vicino", "Il vicino comincia i lavori la domenica mattina."),
    ("Legge della lavatrice", "Dalla lavatrice esce sempre un calzino solo."),
    ("Legge del regalo", "Il regalo perfetto lo trovi il giorno dopo il compleanno."),
    ("Legge della torta", "Le candeline non si accendono mai tutte insieme."),
    ("Legge dell'anniversario", "La data che dimentichi è proprio quella che conta."),
    ("Legge dell'onomastico", "Ti ricordi dell'onomastico quando il santo è già passato."),
    ("Legge della penna", "La penna smette di scrivere a metà della firma."),
    ("Legge della batteria", "Il telefono si scarica durante la chiamata importante."),
    ("Legge della rete", "La connessione cade mentre invii il messaggio decisivo."),
    ("Legge dell'esperto", "L'esperto spiega benissimo ciò che nessuno aveva chiesto."),
    ("Legge della soluzione", "La soluzione arriva appena hai spiegato il problema a qualcuno."),
    ("Legge della pazienza", "Chi aspetta, aspetta sempre un po' di più."),
    ("Legge dell'ottimista", "L'ottimista crede che tutto vada bene; il pessimista lo teme."),
    ("Legge del rimedio", "Ogni soluzione porta con sé un nuovo problema."),
    ("Legge della fretta", "Più corri, più semafori trovi rossi."),
    ("Legge del lunedì", "Il lunedì arriva sempre prima del previsto."),
]


def content():
    lines = []
    for title, text in SAYINGS:
        lines += [title, text]
    return ("\r\n".join(lines) + "\r\n").encode("cp1252")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data", "Murphy.Dat")
    with open(out, "wb") as f:
        f.write(content())


if __name__ == "__main__":
    main()
